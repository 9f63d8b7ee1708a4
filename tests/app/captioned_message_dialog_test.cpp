/*
 * Checks CaptionedMessageDialog against recording fake dialogs: which button becomes the default
 * for a given set, and that caption, text, icon, buttons and button captions reach the request
 * while the answer comes back to the caller. The fake keeps each request in messages and takes
 * answers from messageAnswers, so the tests look at both the return value and the recorded
 * request.
 */
#include "app/captioned_message_dialog.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_dialogs.h"

namespace pw::app {
namespace {

using platform::MessageButton;
using platform::MessageIcon;

TEST(CaptionedMessageDialog, DefaultButtonIsOkElseYesElseRetry) {
    struct Case {
        platform::MessageButtons buttons;
        MessageButton expected;
    };
    // The preference does not depend on how the set is written: Yes | Ok still gives Ok. A set
    // with none of Ok, Yes and Retry gives None.
    const Case cases[] = {
        {MessageButton::Yes | MessageButton::No, MessageButton::Yes},
        {MessageButton::Ok | MessageButton::Cancel, MessageButton::Ok},
        {MessageButton::Yes | MessageButton::Ok, MessageButton::Ok},
        {MessageButton::Retry | MessageButton::Cancel, MessageButton::Retry},
        {MessageButton::Abort | MessageButton::Ignore, MessageButton::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        // A new fake for each case, so that messages[0] is this case's request.
        platform::FakeDialogs dialogs;
        // Unanswered, the fake presses the default button.
        EXPECT_EQ(CaptionedMessageDialog(dialogs, nullptr, "text", MessageIcon::Warning, c.buttons,
                                         "caption", {}),
                  c.expected);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].defaultButton, c.expected);
    }
}

TEST(CaptionedMessageDialog, PassesCaptionTextKindButtonsAndCaptionsAndReturnsTheAnswer) {
    platform::FakeDialogs dialogs;
    // No differs from the default of a Yes/No box, so the returned value must come from the
    // answer.
    dialogs.messageAnswers.push_back(MessageButton::No);
    const auto answer = CaptionedMessageDialog(
        dialogs, nullptr, "Neu starten?", MessageIcon::Confirmation,
        MessageButton::Yes | MessageButton::No, "Frage", {"Ja"});
    EXPECT_EQ(answer, MessageButton::No);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages[0];
    EXPECT_EQ(box.caption, "Frage");
    EXPECT_EQ(box.text, "Neu starten?");
    EXPECT_EQ(box.icon, MessageIcon::Confirmation);
    EXPECT_EQ(box.buttons, MessageButton::Yes | MessageButton::No);
    // Only the first button gets a new caption; the second keeps its own.
    EXPECT_EQ(box.buttonCaptions, QStringList{"Ja"});
}

}  // namespace
}  // namespace pw::app
