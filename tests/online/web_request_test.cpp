// The parts of a web request that need no peer: the form body, the answer's lines and tags, and
// the decoding of the answer by its charset.

#include "online/web_request.h"

#include <gtest/gtest.h>

#include <string>

namespace pw::online {
namespace {

// Fields keep the order of the list and are joined by "&". A space becomes "+", so a plus in a
// value has to become %2B: "plus=1+1" gives "plus=1%2B1". ASCII letters, digits and "-", ".", "_",
// "~" stay as they are; the rest is escaped byte by byte in UTF-8, as the euro sign in %E2%82%AC.
// No fields give an empty body.
TEST(FormEncode, FieldsInOrderWithUtf8PercentEncoding) {
    struct Case {
        QStringList fields;
        QByteArray body;
    };
    // Literals are cut after \x9F because a hex escape takes in every hex digit that follows, and
    // the "e" of the word is one.
    const Case cases[] = {
        {{"cmd=check"}, "cmd=check"},
        {{"cmd=check", "appname=MERIDUX - Parcelwright", "version=2.0"},
         "cmd=check&appname=MERIDUX+-+Parcelwright&version=2.0"},
        // Split at the first "=" only; "&" and "=" in values are escaped.
        {{"feedback=a=b&c=d"}, "feedback=a%3Db%26c%3Dd"},
        {{"guid="}, "guid="},
        {{"noequals"}, "noequals="},
        {{"os=Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"},
         "os=Debian+GNU%2FLinux+12+%28bookworm%29+%28Version+6.1%2C+Build+0%2C+64-bit+Edition%29"},
        {{QString::fromUtf8("feedback=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80")},
         "feedback=Gr%C3%BC%C3%9Fe+%E2%82%AC+%F0%9F%98%80"},
        {{"email=a.b_c-d~e@x.invalid", "plus=1+1"}, "email=a.b_c-d~e%40x.invalid&plus=1%2B1"},
        {{"line=a\r\nb"}, "line=a%0D%0Ab"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(FormEncode(c.fields), c.body);
    }
}

// The line must be the opening tag, the value and the closing tag with nothing around them;
// otherwise the result is empty. An empty value and a line without the tag thus look the same to
// the caller. Only the two ends are matched, so the value may itself hold angle brackets.
TEST(ExtractTagValue, OneTaggedLine) {
    struct Case {
        QString line;
        QString tag;
        QString value;
    };
    const Case cases[] = {
        {"<version>1.2</version>", "version", "1.2"},
        {"<version>1.2</version>", "VERSION", "1.2"},  // the tag is lowered
        {"<Version>1.2</Version>", "version", ""},     // the line is compared exactly
        {"<version>1.2</version> ", "version", ""},    // no trimming
        {" <version>1.2</version>", "version", ""},
        {"<url></url>", "url", ""},
        {"<url>http://x.invalid/a?b=<c></url>", "url", "http://x.invalid/a?b=<c>"},
        {"<result>1</result>", "version", ""},
        {"<result>1", "result", ""},
        {"<a>", "a", ""},  // opening and closing tags may not overlap
        {"", "version", ""},
        {"<version>1.2</version>", "", ""},
        {QString::fromUtf8("<important>Gr\xC3\xBC\xC3\x9F" "e</important>"), "important",
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.line + " / " + c.tag).toStdString());
        EXPECT_EQ(ExtractTagValue(c.line, c.tag), c.value);
    }
}

// CR LF is one break, a lone CR or LF is one each. A break ends a line instead of separating two,
// so "a\r\n\r\n" gives "a" and "", while text after the last break still counts as a line.
TEST(AnswerLines, BreaksOfEveryKindAndNoEmptyLastLine) {
    struct Case {
        QString answer;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
        {"\r\n", {""}},
        {"a\r\n\r\n", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        EXPECT_EQ(AnswerLines(c.answer), c.lines);
    }
}

// The charset name is matched without regard to case and may be quoted. A missing or unknown
// charset falls back to UTF-8.
TEST(DecodeAnswer, ByTheDeclaredCharset) {
    struct Case {
        std::string body;
        std::string contentType;
        QString text;
    };
    const QString umlauts = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    // Windows-1252 holds the euro sign as the single byte 0x80; ISO-8859-1 has none, so its row
    // leaves it out. The UTF-16BE body needs its length of 4 given, since its first byte is zero
    // and would end a C string at once.
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "text/plain; charset=utf-8", umlauts},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "text/plain", umlauts},  // none: UTF-8
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "", umlauts},
        {"Gr\xFC\xDF" "e \x80", "text/plain; charset=windows-1252", umlauts},
        {"Gr\xFC\xDF" "e \x80", "text/plain;charset=\"Windows-1252\"", umlauts},
        {"Gr\xFC\xDF" "e", "text/plain; charset=ISO-8859-1", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e")},
        {std::string("\0G\0r", 4), "text/plain; charset=UTF-16BE", "Gr"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "text/plain; charset=x-unknown", umlauts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(DecodeAnswer(c.body, c.contentType), c.text);
    }
}

}  // namespace
}  // namespace pw::online
