#pragma once
// A whole-number field with up/down arrows. Unlike QSpinBox, typing may leave a number outside
// the range in the field until it loses the focus or Enter is pressed; whoever reads the field
// gets the number in its text (never more than the maximum), or the minimum when the text holds
// no whole number.

#include <QAbstractSpinBox>

#include <optional>

namespace pw::app {

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    SpinEdit(int minimum, int maximum, QWidget* parent = nullptr);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }

    // The number in the text, a number above Maximum() (of any length) read as Maximum(); empty
    // when the text is not a whole number.
    std::optional<int> Number() const;
    // Number(), or Minimum() when the text is not a whole number.
    int Value() const;
    // Sets the text to the value clamped into Minimum()..Maximum().
    void SetValue(long long value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    // Every change of the text, typed or assigned.
    void Changed();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A number typed out of range becomes the one the field is read as.
    void ShowNumberReadAs();

    int minimum_;
    int maximum_;
};

}  // namespace pw::app
