// The general error box and its full-stop rule.

#include <gtest/gtest.h>

#include "app/error_box.h"
#include "platform/fakes/fake_dialogs.h"

namespace pw::app {
namespace {

// Pins down when a closing full stop is added to an error text and how the general error box uses
// that rule. The stop is added only if the last character's code is greater than that of '.', so
// closing brackets and quotes end a text as they are. ShowGeneralError applies the rule to its
// message before the recording dialogs receive it.
TEST(WithFullStop, AppendsAStopAfterCharactersThatComeAfterTheStop) {
    // The code of '.' is 0x2E. The 'l' of "Disk full" (0x6C) is above it and gets a stop; the
    // carriage return (0x0D) is below and gets none. The emoji ends in the UTF-16 unit 0xDCC4, so
    // it gets one. Empty text stays empty.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("Disk full"), QStringLiteral("Disk full.")},
        {QStringLiteral("Done."), QStringLiteral("Done.")},
        {QStringLiteral("Code page (1252)"), QStringLiteral("Code page (1252)")},  // ')' < '.'
        {QStringLiteral("a-"), QStringLiteral("a-")},                              // '-' < '.'
        {QStringLiteral("C:/"), QStringLiteral("C:/.")},                           // '/' > '.'
        {QStringLiteral("\"x.csv\""), QStringLiteral("\"x.csv\"")},                // '"' < '.'
        {QStringLiteral("x.csv 1"), QStringLiteral("x.csv 1.")},
        {QStringLiteral("Größe ü"), QStringLiteral("Größe ü.")},
        {QString::fromUtf8("Emoji \xF0\x9F\x93\x84"), QString::fromUtf8("Emoji \xF0\x9F\x93\x84.")},
        {QStringLiteral("line\r"), QStringLiteral("line\r")},
    };
    for (const auto& c : cases) EXPECT_EQ(WithFullStop(c.text), c.expected) << c.text.toStdString();
}

TEST(GeneralErrorBox, HasTheApplicationTitleAnErrorIconAndOk) {
    pw::platform::FakeDialogs dialogs;
    // The text ends in 'e', so a stop is added, while the "<b>" must reach the dialog unchanged.
    ShowGeneralError(dialogs, nullptr, QStringLiteral("Cannot open file \"<b>x.csv\". Gone"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "Parcelwright");
    EXPECT_EQ(box.text, "Cannot open file \"<b>x.csv\". Gone.");
    EXPECT_EQ(box.icon, pw::platform::MessageIcon::Error);
    EXPECT_EQ(box.buttons, static_cast<unsigned>(pw::platform::MessageButton::Ok));
}

}  // namespace
}  // namespace pw::app
