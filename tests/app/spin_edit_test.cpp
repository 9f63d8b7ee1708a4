// The rows-per-package field: what it reads as, and when it clamps.

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/spin_edit.h"

namespace pw::app {
namespace {

class SpinEditTest : public ::testing::Test {
protected:
    SpinEdit field{1, 999999999};

    void SetText(const QString& text) { field.findChild<QLineEdit*>()->setText(text); }
    // Typed one key at a time, through the field's own check of each keystroke.
    void Type(const QString& keys) {
        for (const QChar key : keys) field.findChild<QLineEdit*>()->insert(QString(key));
    }
    void LoseFocus() {
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&field, &event);
    }
    void PressEnter() { QTest::keyClick(&field, Qt::Key_Return); }
};

TEST_F(SpinEditTest, ReadsTheWholeNumberInItsTextOrTheMinimum) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"50", 50},           {"", 1},         {"-", 1},   {"+7", 7},
        {"0", 0},             {"-5", -5},      {"007", 7}, {"1234567890", 999999999},
        {"999999999", 999999999}, {"1000000000", 999999999}, {"2147483648", 999999999},
        {"99999999999", 999999999}, {"12345678901234567890", 999999999},
        {"-99999999999", 1},
    };
    for (const auto& c : cases) {
        SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(field.Value(), c.value) << c.text;
    }
}

TEST_F(SpinEditTest, AssignedValuesAreClamped) {
    const struct {
        long long assigned;
        const char* text;
    } cases[] = {
        {42, "42"}, {0, "1"}, {-3, "1"}, {999999999, "999999999"}, {1000000000, "999999999"},
        {5000000000LL, "999999999"},
    };
    for (const auto& c : cases) {
        field.SetValue(c.assigned);
        EXPECT_EQ(field.text(), QLatin1String(c.text)) << c.assigned;
    }
}

TEST_F(SpinEditTest, TypingMayLeaveTheRangeUntilTheFieldIsLeft) {
    SetText(QString());
    Type(QStringLiteral("12a34567890"));
    EXPECT_EQ(field.text(), "1234567890");  // letters are refused, the range is not yet applied
    EXPECT_EQ(field.Value(), 999999999);     // but it is read as the most it can be
    LoseFocus();
    EXPECT_EQ(field.text(), "999999999");

    SetText(QStringLiteral("0"));
    LoseFocus();
    EXPECT_EQ(field.text(), "1");
}

// Whatever is typed or pasted, the field shows after Tab or Enter the number every reader uses.
TEST_F(SpinEditTest, LeavingTheFieldShowsTheNumberItIsReadAs) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"0", "1"},
        {"1", "1"},
        {"999999999", "999999999"},
        {"1000000000", "999999999"},
        {"2147483648", "999999999"},
        {"99999999999", "999999999"},
        {"12345678901234567890", "999999999"},
        {"-99999999999", "1"},
        {" 250 ", "250"},
        {"1 000\t", "1000"},
        {"\xC2\xA0" "30\xE2\x80\xAF" "000 ", "30000"},  // the blanks of French digit groups
    };
    for (const bool enter : {false, true}) {
        const char* finish = enter ? "Enter" : "Tab";
        for (const auto& c : cases) {
            SetText(QString());
            // Pasted in one piece, through the field's check of what it takes.
            field.findChild<QLineEdit*>()->insert(QString::fromUtf8(c.typed));
            if (enter)
                PressEnter();
            else
                LoseFocus();
            EXPECT_EQ(field.text(), QLatin1String(c.shown)) << finish << " " << c.typed;
            EXPECT_EQ(field.Value(), field.text().toInt()) << finish << " " << c.typed;
        }
    }
}

TEST_F(SpinEditTest, LeavingAnEmptyFieldKeepsItEmpty) {
    SetText(QString());
    LoseFocus();
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.Value(), 1);
}

TEST_F(SpinEditTest, ArrowsStepWithinTheRange) {
    field.SetValue(998999999 + 1000000);
    field.stepBy(1);
    EXPECT_EQ(field.Value(), 999999999);
    field.SetValue(1);
    field.stepBy(-1);
    EXPECT_EQ(field.Value(), 1);
    field.stepBy(3);
    EXPECT_EQ(field.Value(), 4);
}

TEST_F(SpinEditTest, ReportsEveryChangeOfItsText) {
    int changes = 0;
    QObject::connect(&field, &SpinEdit::Changed, [&changes] { ++changes; });
    field.SetValue(5);
    Type(QStringLiteral("6"));
    field.SetValue(56);  // same text: no change
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace pw::app
