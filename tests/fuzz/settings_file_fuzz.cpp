// libFuzzer target: settings.ini as the program reads it.
//
// The input is the file's bytes. Checked on every input:
// - the strict UTF-8 decoder accepts exactly what the engine's own strict check accepts (after
//   one byte-order mark), and then gives the text Qt's ordinary decoder gives;
// - what was read, written out and read back, writes out the same bytes again;
// - the integer rule of the reads agrees with a plain reference on the values found.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "app/settings_file.h"
#include "text/utf8.h"
#include "fuzz_check.h"
#include "i18n/strict_utf8.h"

namespace {

// Decimal with an optional sign, or "0x"/"0X" and hex digits, within 32 bits signed.
std::optional<int> ReferenceInteger(const QString& text) {
    const std::u16string s = text.toStdU16String();
    auto digit = [](char16_t c, int base) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    std::size_t i = 0;
    int base = 10;
    bool negative = false;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        i = 2;
    } else if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size()) return std::nullopt;
    long long value = 0;
    for (; i < s.size(); ++i) {
        const int d = digit(s[i], base);
        if (d < 0) return std::nullopt;
        value = value * base + d;
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
    if (base == 16 && value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::optional<QString> text = pw::i18n::DecodeStrictUtf8(bytes);
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    const bool valid =
        pw::engine::CheckUtf8(body.constData(), static_cast<size_t>(body.size())).status ==
        pw::engine::Utf8Check::Valid;
    CHECK(text.has_value() == valid);
    if (!text) return 0;
    // Qt's ordinary decoder drops one leading byte-order mark too.
    CHECK(*text == QString::fromUtf8(bytes));

    pw::app::SettingsFile settings(QStringLiteral("/nonexistent/settings.ini"));
    settings.SetText(*text);
    const QByteArray written = settings.Serialize();
    const std::optional<QString> again = pw::i18n::DecodeStrictUtf8(written);
    CHECK(again.has_value());
    pw::app::SettingsFile reread(QStringLiteral("/nonexistent/settings.ini"));
    reread.SetText(*again);
    CHECK(reread.Serialize() == written);

    // The values of the first section (up to its empty line), read as integers both ways.
    const qsizetype firstBreak = again->indexOf(u'\r');
    if (again->startsWith(u'[') && firstBreak > 1) {
        const QString section = again->mid(1, firstBreak - 2);
        const QStringList lines = again->mid(firstBreak + 2).split(QStringLiteral("\r\n"));
        for (const QString& line : lines) {
            if (line.isEmpty()) break;
            const qsizetype equals = line.indexOf(u'=');
            if (equals <= 0) continue;
            const std::optional<QString> value = reread.Value(section, line.left(equals));
            CHECK(value.has_value());
            CHECK(pw::app::ParseIniInteger(*value) == ReferenceInteger(*value));
            CHECK(reread.ReadInteger(section, line.left(equals), 12345) ==
                  ReferenceInteger(*value).value_or(12345));
        }
    }
    return 0;
}
