#pragma once
// The window's Yes/No questions all look alike (caption, icon, buttons): a test names only what
// differs, the text and the default answer.

#include <gtest/gtest.h>

#include <QString>

#include "platform/dialogs.h"

namespace pw::test {

inline void ExpectConfirmation(const platform::MessageRequest& box, const QString& text,
                               platform::MessageButton defaultButton) {
    EXPECT_EQ(box.caption, "Confirmation");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, platform::MessageIcon::Confirmation);
    EXPECT_EQ(box.buttons, platform::MessageButton::Yes | platform::MessageButton::No);
    EXPECT_EQ(box.defaultButton, defaultButton);
}

}  // namespace pw::test
