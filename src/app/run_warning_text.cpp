/*
 * Turns one run warning into the sentence the window shows. RunWarningText chooses the sentence by
 * the warning's kind and fills its placeholders from the fields that kind uses. Replaced
 * characters go on to ReplacedText, which chooses again by output encoding and by one or many.
 * Translate gets the sentence with its placeholders still in it, so the text looked up is the same
 * whatever the numbers or paths are. Nothing is kept between calls.
 */
#include "app/run_warning_text.h"

#include <cstdint>

#include "engine/job/size_format.h"
#include "i18n/translate.h"

namespace pw::app {

namespace {

using pw::engine::Encoding;
using pw::engine::RunWarning;
using pw::i18n::Translate;

// Plain digits without grouping, the same in every locale; used for line numbers, code pages, byte
// limits and character counts.
QString Number(std::int64_t value) { return QString::number(value); }

// Grouped by "," as the command line writes it, whatever the interface language.
QString RowCount(std::int64_t value) {
    return QString::fromStdString(pw::engine::FormatRowCount(value, ","));
}

// Each encoding reads differently in other languages: a whole sentence for each, one and many.
QString ReplacedText(const RunWarning& w) {
    // Exactly 1 takes the singular; any other count, 0 included, takes the plural.
    const bool one = w.count == 1;
    // Only this branch names a code page, which moves the line number to %3; in the two below it
    // is %2.
    if (w.encoding == Encoding::Ansi)
        return (one ? Translate(QStringLiteral(
                          "%1 character could not be written in code page %2 and became \"?\" "
                          "(at line %3)"))
                    : Translate(QStringLiteral(
                          "%1 characters could not be written in code page %2 and became \"?\" "
                          "(first at line %3)")))
            .arg(Number(w.count), Number(w.codePage), Number(w.line));
    if (w.encoding == Encoding::Utf8 || w.encoding == Encoding::Utf8NoBOM)
        return (one ? Translate(QStringLiteral(
                          "%1 character could not be written in UTF-8 and became U+FFFD (at line "
                          "%2)"))
                    : Translate(QStringLiteral(
                          "%1 characters could not be written in UTF-8 and became U+FFFD (first "
                          "at line %2)")))
            .arg(Number(w.count), Number(w.line));
    // What is left once ANSI and both UTF-8 forms are handled, UTF-16 for example; the sentence
    // therefore names no encoding.
    return (one ? Translate(QStringLiteral(
                      "%1 character could not be written in the output encoding and became U+FFFD "
                      "(at line %2)"))
                : Translate(QStringLiteral(
                      "%1 characters could not be written in the output encoding and became "
                      "U+FFFD (first at line %2)")))
        .arg(Number(w.count), Number(w.line));
}

}  // namespace

QString RunWarningText(const RunWarning& w) {
    using Kind = RunWarning::Kind;
    switch (w.kind) {
    case Kind::RowAboveLimit:
        // Both values go in during a single arg call, so a path that itself contains "%1" is shown
        // unchanged.
        return Translate(QStringLiteral("A row is larger than the package size limit of %1 bytes: "
                                        "it was written alone to \"%2\""))
            .arg(Number(w.limit), QString::fromStdString(w.path));
    case Kind::ShortRow:
        return Translate(QStringLiteral("Line %1 has fewer fields than column %2: its row and "
                                        "every such row went to the \"(empty)\" packages"))
            .arg(Number(w.line), Number(w.column));
    case Kind::RowsPerPackageLowered:
        // The header flag only chooses the sentence; w.count is shown as it comes, with nothing
        // taken off for the header row here.
        return (w.header ? Translate(QStringLiteral("Rows per package lowered to %1: a worksheet "
                                                    "holds %2 rows, the header included"))
                         : Translate(QStringLiteral(
                               "Rows per package lowered to %1: a worksheet holds %2 rows")))
            .arg(RowCount(w.count), RowCount(pw::engine::kSheetRows));
    case Kind::CharactersReplaced: return ReplacedText(w);
    case Kind::OddByte:
        return Translate(QStringLiteral("The input ends with an odd byte that UTF-16 cannot read: "
                                        "it became U+FFFD (at line %1)"))
            .arg(Number(w.line));
    case Kind::NotUtf8:
        return Translate(
                   QStringLiteral(
                       "The input is not UTF-8 at line %1: it was read as ANSI (code page %2)"))
            .arg(Number(w.line), Number(w.codePage));
    case Kind::UnclosedQuote:
        return Translate(QStringLiteral("The input ends inside a quoted field that opens at line "
                                        "%1: the rest of the input was written as one row"))
            .arg(Number(w.line));
    case Kind::HeaderOnly:
        return Translate(
            QStringLiteral("The input holds only its header row: no package was written"));
    }
    // Reached only by a value outside the named kinds. The switch has no default, so a compiler
    // can warn when a new kind is added without a text.
    return {};
}

}  // namespace pw::app
