// The window's words for a run's warnings: with no language loaded, those of the command line.

#include "app/run_warning_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/job/run_texts.h"

namespace pw::app {
namespace {

using pw::engine::Encoding;
using pw::engine::RunWarning;
using Kind = RunWarning::Kind;

// The expected text comes from the command line's own function, not from literals, so a wording
// changed on one side alone fails here.
TEST(RunWarningText, InEnglishReadsAsTheCommandLineWritesIt) {
    // Counts of 1 sit beside larger ones (1 and 1234, 1 and 5, 1 and 2) to reach singular and
    // plural wording. The path holds a UTF-8 letter and a literal "%1", which must come through as
    // text and not be taken for a placeholder of QString::arg. Fields a case does not name keep
    // their defaults.
    const std::vector<RunWarning> warnings = {
        {.kind = Kind::RowAboveLimit, .limit = 4096, .path = "/out/d\xC3\xBC_%1_7.csv"},
        {.kind = Kind::ShortRow, .line = 12345, .column = 3},
        {.kind = Kind::RowsPerPackageLowered, .count = 1048575, .header = true},
        {.kind = Kind::RowsPerPackageLowered, .count = 1048576},
        {.kind = Kind::CharactersReplaced,
         .line = 2,
         .count = 1,
         .encoding = Encoding::Ansi,
         .codePage = 1252},
        {.kind = Kind::CharactersReplaced,
         .line = 2,
         .count = 1234,
         .encoding = Encoding::Ansi,
         .codePage = 1252},
        {.kind = Kind::CharactersReplaced, .line = 9, .count = 1, .encoding = Encoding::Utf8},
        {.kind = Kind::CharactersReplaced, .line = 9, .count = 5, .encoding = Encoding::Utf8NoBOM},
        {.kind = Kind::CharactersReplaced, .line = 3, .count = 1, .encoding = Encoding::Utf16LE},
        {.kind = Kind::CharactersReplaced, .line = 3, .count = 2, .encoding = Encoding::Utf16BE},
        {.kind = Kind::OddByte, .line = 77},
        {.kind = Kind::NotUtf8, .line = 5, .codePage = 1252},
        {.kind = Kind::UnclosedQuote, .line = 40},
        {.kind = Kind::HeaderOnly},
    };
    for (const RunWarning& warning : warnings) {
        const std::string expected = pw::engine::WarningText(warning);
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which warning a
        // failure belongs to.
        SCOPED_TRACE(expected);
        EXPECT_EQ(RunWarningText(warning).toStdString(), expected);
    }
}

}  // namespace
}  // namespace pw::app
