/*
 * Checks the functions behind the feedback window directly, with no window, service or dialog
 * involved. They cover both directions: the user's choice, text and address become a message and
 * then the form's field lines, and the service's answer becomes received or not. The expected
 * field lines contain the same message text that the message test builds. Most cases sit in tables
 * whose loops add a trace, so that a failure names its row.
 */
#include "online/feedback.h"

#include <gtest/gtest.h>

#include <vector>

namespace pw::online {
namespace {

TEST(Feedback, EmailAddressesTheServiceAccepts) {
    struct Case {
        const char* address;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a@b.c", true},
        {"first.last+tag-x@my-mail.example-host.org", true},
        {"name_1@host.co.uk", true},
        {"a@b.c-d.e", true},
        {"name@host", false},       // no point after the at sign
        {"name@host.org.", false},  // ends in a point
        {"na me@host.org", false},
        {"name@host.org ", false},  // the window trims; the pattern itself does not
        {"m\xC3\xBCller@host.org", false},
        {"name@host.org\n", false},
        {"@host.org", false},
        {"name@@host.org", false},
        {"name@.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.address)), c.valid);
    }
}

TEST(Feedback, OnlyOkMeansReceived) {
    struct Case {
        const char* answer;
        bool received;
    };
    // Blanks are dropped at the ends and the rest must equal OK exactly, capitals included. Blanks
    // inside stay, so "O K" fails, and so does an answer with a second line.
    const std::vector<Case> cases = {
        {"OK", true},       {"  OK \r\n", true}, {"\tOK\n", true},   {"ok", false},
        {"Ok", false},      {"OK!", false},      {"", false},        {"ERROR", false},
        {"O K", false},     {"OK\r\nmore", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(IsFeedbackReceived(QString::fromUtf8(c.answer)), c.received);
    }
}

TEST(Feedback, MessageFromChoiceAndText) {
    const QString like = QStringLiteral("I like it!");
    const QString dislike = QStringLiteral("I dislike it!");
    struct Case {
        const char* name;
        FeedbackInput input;
        QString message;
    };
    const std::vector<Case> cases = {
        {"like, English", {FeedbackChoice::Like, like, dislike, "Great tool", ""},
         "I like it!\rGreat tool"},
        {"dislike, English", {FeedbackChoice::Dislike, like, dislike, "Too slow", ""},
         "I dislike it!\rToo slow"},
        {"like, translated",
         {FeedbackChoice::Like, "Gef\xC3\xA4llt mir!", dislike, "Gut", ""},
         "I like it! (Gef\xC3\xA4llt mir!)\rGut"},
        {"dislike, translated", {FeedbackChoice::Dislike, like, "Nope!", "Bad", ""},
         "I dislike it! (Nope!)\rBad"},
        {"no choice", {FeedbackChoice::None, like, dislike, "  Just text \n", ""}, "Just text"},
        {"lines joined by CR LF", {FeedbackChoice::None, like, dislike, "\n one\ntwo\n\n", ""},
         "one\r\ntwo"},
        {"blank text", {FeedbackChoice::Like, like, dislike, " \n\t ", ""}, "I like it!\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedbackMessage(c.input), c.message);
    }
    // The blank check has to look at the body: with a choice made, the full message is never
    // empty, as the last row above shows.
    EXPECT_TRUE(FeedbackBody(" \r\n\t ").isEmpty());
}

TEST(Feedback, FieldsInOrderAndTheAddressOnlyWhenGiven) {
    // The address is three blanks, which counts as none given, so no email line is expected.
    FeedbackInput input{FeedbackChoice::Like, "I like it!", "I dislike it!", "Nice", "   "};
    EXPECT_EQ(FeedbackFields(input, "MERIDUX - Parcelwright", "2.0"),
              (QStringList{"cmd=feedback", "appname=MERIDUX - Parcelwright", "version=2.0",
                           "feedback=I like it!\rNice"}));
    // Now the trimmed address follows as the last field, and the four lines before it stay as they
    // were.
    input.email = " me@example.org ";
    EXPECT_EQ(FeedbackFields(input, "MERIDUX - Parcelwright", "2.0"),
              (QStringList{"cmd=feedback", "appname=MERIDUX - Parcelwright", "version=2.0",
                           "feedback=I like it!\rNice", "email=me@example.org"}));
}

}  // namespace
}  // namespace pw::online
