#include "app/spin_edit.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>
#include <optional>

namespace pw::app {

namespace {

// The whole number in a text of an optional sign and digits, held within the range of a 32-bit
// int: a longer number saturates rather than failing, so that it reads as far too large (or
// small), never as no number at all. Empty when the text is not a whole number.
std::optional<long long> SaturatedNumber(const QString& text) {
    constexpr long long kLimit = 1LL << 40;  // well beyond int, far from long long's end
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size()) return std::nullopt;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        magnitude = std::min(magnitude * 10 + (c - u'0'), kLimit);
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace

SpinEdit::SpinEdit(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::Changed);
    // Enter, like leaving the field, says the number is typed: the field then shows the number
    // it is read as.
    connect(this, &QAbstractSpinBox::editingFinished, this, &SpinEdit::ShowNumberReadAs);
    lineEdit()->setText(QString::number(minimum_));
}

std::optional<int> SpinEdit::Number() const {
    const std::optional<long long> number = SaturatedNumber(text().trimmed());
    if (!number) return std::nullopt;
    // Above the maximum is the maximum, however many digits were typed; a number below the
    // minimum is read as typed (it is brought up when the field is left), unless it is beyond
    // what an int holds.
    if (*number > maximum_) return maximum_;
    if (*number < std::numeric_limits<int>::min()) return minimum_;
    return static_cast<int>(*number);
}

int SpinEdit::Value() const { return Number().value_or(minimum_); }

void SpinEdit::SetValue(long long value) {
    const long long clamped = std::clamp<long long>(value, minimum_, maximum_);
    const QString text = QString::number(clamped);
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps) {
    SetValue(static_cast<long long>(Value()) + steps);
    selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int& pos) const {
    // Blanks are dropped, so that a pasted " 1 000 " is the number it shows.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        if (!input[i].isSpace()) continue;
        input.remove(i, 1);
        if (pos > i) --pos;
    }
    // Digits with an optional sign; the range is applied when the field is left.
    qsizetype i = 0;
    if (i < input.size() && (input[i] == QLatin1Char('-') || input[i] == QLatin1Char('+'))) ++i;
    for (; i < input.size(); ++i)
        if (!input[i].isDigit() || input[i].unicode() > '9') return QValidator::Invalid;
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    StepEnabled enabled = StepNone;
    const int value = Value();
    if (value < maximum_) enabled |= StepUpEnabled;
    if (value > minimum_) enabled |= StepDownEnabled;
    return enabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    ShowNumberReadAs();
}

void SpinEdit::ShowNumberReadAs() {
    // Only a number out of range is corrected (one above the maximum reads as the maximum
    // already); an empty field stays empty (and reads as the minimum).
    const std::optional<long long> typed = SaturatedNumber(text().trimmed());
    if (typed && (*typed < minimum_ || *typed > maximum_)) SetValue(*typed);
}

}  // namespace pw::app
