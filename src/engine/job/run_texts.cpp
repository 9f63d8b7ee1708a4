/*
 * Builds the sentences that report a run: the package being written, a cancelled run, warnings and
 * a temporary folder that could not be made. WarningText chooses the wording by the warning's kind
 * and reads just the fields which that kind uses, leaving replaced characters to ReplacedWarning.
 * The functions return new strings and keep no state.
 */
#include "engine/job/run_texts.h"

#include "engine/job/size_format.h"

namespace pw::engine {

std::string WritingStatus(std::string_view path) {
    return "Writing " + std::string(path) + "...";
}

std::string CancelledSummaryText(std::int64_t packagesWritten, std::string_view outputFolder,
                                 std::string_view thousandsSeparator) {
    // The word comes from the constant that StatusLineObserver shows too, so both texts agree.
    // Only a count of 1 is singular: 0 gives "0 packages".
    return std::string(kCancelledStatus) + ": " +
           FormatRowCount(packagesWritten, thousandsSeparator) +
           (packagesWritten == 1 ? " package" : " packages") + " written to " +
           std::string(outputFolder);
}

namespace {

std::string ReplacedWarning(std::int64_t count, Encoding output, int codePage, std::int64_t line) {
    const bool ansi = output == Encoding::Ansi;
    return std::to_string(count) + (count == 1 ? " character" : " characters") +
           " could not be written in " +
           (ansi ? "code page " + std::to_string(codePage) + " and became \"?\""
                 : std::string(output == Encoding::Utf8 || output == Encoding::Utf8NoBOM
                                   ? "UTF-8"
                                   : "the output encoding") +
                       " and became U+FFFD") +
           " (" + (count == 1 ? "at" : "first at") + " line " + std::to_string(line) + ")";
}

}  // namespace

std::string WarningText(const RunWarning& w) {
    using Kind = RunWarning::Kind;
    switch (w.kind) {
    case Kind::RowAboveLimit:
        return "A row is larger than the package size limit of " + std::to_string(w.limit) +
               " bytes: it was written alone to \"" + w.path + "\"";
    case Kind::ShortRow:
        return "Line " + std::to_string(w.line) + " has fewer fields than column " +
               std::to_string(w.column) +
               ": its row and every such row went to the \"(empty)\" packages";
    case Kind::RowsPerPackageLowered:
        // The comma is fixed here, whatever the user's separator. With count 1048575 and header
        // set: "Rows per package lowered to 1,048,575: a worksheet holds 1,048,576 rows, the
        // header included".
        return "Rows per package lowered to " + FormatRowCount(w.count, ",") +
               ": a worksheet holds " + FormatRowCount(kSheetRows, ",") + " rows" +
               (w.header ? ", the header included" : "");
    case Kind::CharactersReplaced: return ReplacedWarning(w.count, w.encoding, w.codePage, w.line);
    case Kind::OddByte:
        return "The input ends with an odd byte that UTF-16 cannot read: it became U+FFFD (at "
               "line " +
               std::to_string(w.line) + ")";
    case Kind::NotUtf8:
        return "The input is not UTF-8 at line " + std::to_string(w.line) +
               ": it was read as ANSI (code page " + std::to_string(w.codePage) + ")";
    case Kind::UnclosedQuote:
        return "The input ends inside a quoted field that opens at line " +
               std::to_string(w.line) + ": the rest of the input was written as one row";
    case Kind::HeaderOnly: return std::string(kHeaderOnlyWarning);
    }
    // Reached only by a kind outside the enumerators. With no default above, a compiler can point
    // out a new kind that has no text.
    return {};
}

std::string TemporaryFolderFailure(std::string_view reason) {
    return "Cannot create a temporary folder. " + std::string(reason);
}

}  // namespace pw::engine
