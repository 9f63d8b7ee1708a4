// Cutting by what the data says: one set of packages per column value (names, numbers, quoted
// fields, short rows, the bound on open files, rows set aside for many values, failures), and K
// equal parts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/output/compressor.h"
#include "engine/input/equal_parts.h"
#include "engine/run/split_run.h"
#include "engine/output/value_file_name.h"
#include "engine/cut/value_names.h"
#include "engine/cut/value_packages.h"
#include "engine/cut/value_router.h"
#include "support/error_text.h"
#include "text/case_fold.h"
#include "support/compressed_packages.h"
#include "support/full_disk.h"
#include "support/scoped_env.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;

using Recorder = test::RecordingObserver;

const SplitBuffers kBuffers[] = {{1, 1}, {3, 70}, {64, 7}, {}};

class SplitByValueTest : public test::SplitFolderTest {
protected:
    // The packages of the job, and the error ("no error").
    std::pair<Files, std::string> Run(const SplitJob& job, const SplitBuffers& buffers = {}) {
        recorder = Recorder();
        return RunPackages(job, recorder, buffers);
    }
    SplitJob ByValue(const std::string& input, ColumnChoice column, std::int64_t rows = 0) {
        SplitJob job = Job(input, rows);
        job.byColumn = std::move(column);
        return job;
    }
    Recorder recorder;
};

const char kSales[] =
    "Country;City;Sales\n"
    "DE;Berlin;1\n"
    "FR;\"Paris; Centre\";2\n"  // a quoted delimiter
    "\"D\"\"E\";x;3\n"          // a quoted key with an escaped quote
    "DE;\"Mün\nchen\";4\r\n"    // a quoted line break stays in its row
    "\"a/b\";y;5\n"
    "de;z;6\n";

TEST_F(SplitByValueTest, ColumnsByNameOrNumberAtEveryBufferSize) {
    struct Case {
        const char* name;  // the column: a header name, or empty for its number
        std::int64_t number;
        bool repeat;
        Files expected;
    };
    const Files byCountry = {
        {"in_DE.csv", "Country;City;Sales\r\nDE;Berlin;1\r\nDE;\"Mün\nchen\";4\r\n"},
        {"in_FR.csv", "Country;City;Sales\r\nFR;\"Paris; Centre\";2\r\n"},
        {"in_D\"E.csv", "Country;City;Sales\r\n\"D\"\"E\";x;3\r\n"},
        {"in_a_b.csv", "Country;City;Sales\r\n\"a/b\";y;5\r\n"},
        // "DE" took the name first, letter case ignored.
        {"in_de~08915307b53baa62.csv", "Country;City;Sales\r\nde;z;6\r\n"}};
    const Case cases[] = {
        {"Country", 0, true, byCountry},
        {"COUNTRY", 0, true, byCountry},  // no exact match: letter case is ignored
        {"", 1, true, byCountry},
        {"", 3, false,
         {{"in_1.csv", "DE;Berlin;1\r\n"}, {"in_2.csv", "FR;\"Paris; Centre\";2\r\n"},
          {"in_3.csv", "\"D\"\"E\";x;3\r\n"}, {"in_4.csv", "DE;\"Mün\nchen\";4\r\n"},
          {"in_5.csv", "\"a/b\";y;5\r\n"}, {"in_6.csv", "de;z;6\r\n"}}},
        {"City", 0, false,
         {{"in_Berlin.csv", "DE;Berlin;1\r\n"}, {"in_Paris; Centre.csv", "FR;\"Paris; Centre\";2\r\n"},
          {"in_x.csv", "\"D\"\"E\";x;3\r\n"}, {"in_Mün_chen.csv", "DE;\"Mün\nchen\";4\r\n"},
          {"in_y.csv", "\"a/b\";y;5\r\n"}, {"in_z.csv", "de;z;6\r\n"}}},
    };
    for (const Case& c : cases) {
        for (const SplitBuffers& buffers : kBuffers) {
            SplitJob job = ByValue(kSales, {c.name, c.number});
            job.firstRowHeader = true;
            job.repeatHeader = c.repeat;
            auto [files, error] = Run(job, buffers);
            EXPECT_EQ(error, "no error");
            EXPECT_EQ(files, c.expected) << c.name << c.number << " " << buffers.readBlock;
        }
    }
}

// A name differing only in letter case finds its column in any script; a byte of the name that
// begins no character stands for itself and never takes the letter after it into a character.
TEST_F(SplitByValueTest, ColumnNamesMatchIgnoringLetterCase) {
    const std::string header = "Stra\xC3\x9F" "e;\xCE\x9F\xCE\x94\xCE\x8C\xCE\xA3;\xC3\xA1\n";
    const struct {
        std::string name;
        std::string package;  // the chosen column's value names it; empty: refused
    } cases[] = {
        {"STRA\xC3\x9F" "E", "in_1.csv"},                // STRAßE
        {"\xCE\xBF\xCE\xB4\xCF\x8C\xCF\x82", "in_2.csv"},  // οδός, its final sigma too
        {"\xC3\x81", "in_3.csv"},                        // Á
        {"\xC3" "A", ""},                                // not Á
    };
    for (const auto& c : cases) {
        SplitJob job = ByValue(header + "1;2;3\n", {c.name, 0});
        job.firstRowHeader = true;
        job.fieldDelimiter = ';';
        auto [files, error] = Run(job);
        if (c.package.empty()) {
            EXPECT_EQ(error, "The header has no column \"" + c.name + "\"; its columns are \"Stra"
                             "\xC3\x9F" "e\", \"\xCE\x9F\xCE\x94\xCE\x8C\xCE\xA3\", \"\xC3\xA1\"");
            continue;
        }
        EXPECT_EQ(error, "no error") << c.name;
        EXPECT_EQ(files, (Files{{c.package, "1;2;3\r\n"}})) << c.name;
    }
}

TEST_F(SplitByValueTest, TheChosenColumnLeftOutOfTheRowsAtEveryBufferSize) {
    struct Case {
        std::int64_t number;
        Files expected;
    };
    const Case cases[] = {
        {1,  // the first field goes with the delimiter after it
         {{"in_DE.csv", "City;Sales\r\nBerlin;1\r\n\"Mün\nchen\";4\r\n"},
          {"in_FR.csv", "City;Sales\r\n\"Paris; Centre\";2\r\n"},
          {"in_D\"E.csv", "City;Sales\r\nx;3\r\n"},
          {"in_a_b.csv", "City;Sales\r\ny;5\r\n"},
          {"in_de~08915307b53baa62.csv", "City;Sales\r\nz;6\r\n"}}},
        {2,  // quoted, with the delimiter and a line break inside
         {{"in_Berlin.csv", "Country;Sales\r\nDE;1\r\n"},
          {"in_Paris; Centre.csv", "Country;Sales\r\nFR;2\r\n"},
          {"in_x.csv", "Country;Sales\r\n\"D\"\"E\";3\r\n"},
          {"in_Mün_chen.csv", "Country;Sales\r\nDE;4\r\n"},
          {"in_y.csv", "Country;Sales\r\n\"a/b\";5\r\n"},
          {"in_z.csv", "Country;Sales\r\nde;6\r\n"}}},
        {3,  // the last field goes with the delimiter before it
         {{"in_1.csv", "Country;City\r\nDE;Berlin\r\n"},
          {"in_2.csv", "Country;City\r\nFR;\"Paris; Centre\"\r\n"},
          {"in_3.csv", "Country;City\r\n\"D\"\"E\";x\r\n"},
          {"in_4.csv", "Country;City\r\nDE;\"Mün\nchen\"\r\n"},
          {"in_5.csv", "Country;City\r\n\"a/b\";y\r\n"},
          {"in_6.csv", "Country;City\r\nde;z\r\n"}}},
    };
    for (const Case& c : cases) {
        for (const SplitBuffers& buffers : kBuffers) {
            SplitJob job = ByValue(kSales, {"", c.number});
            job.firstRowHeader = true;
            job.repeatHeader = true;
            job.dropPartitionColumns = true;
            auto [files, error] = Run(job, buffers);
            EXPECT_EQ(error, "no error");
            EXPECT_EQ(files, c.expected) << c.number << " " << buffers.readBlock;
        }
    }
    // A row without the column keeps all it has; a row of the column alone is an empty row.
    SplitJob job = ByValue("k;v\nonly\na;1\n", {"k", 0});
    job.firstRowHeader = true;
    job.repeatHeader = true;
    job.dropPartitionColumns = true;
    job.fieldDelimiter = ';';
    auto [files, error] = Run(job);
    EXPECT_EQ(error, "no error");
    EXPECT_EQ(files, (Files{{"in_only.csv", "v\r\n\r\n"}, {"in_a.csv", "v\r\n1\r\n"}}));
    job = ByValue("k;v\nx\n", {"v", 0});
    job.firstRowHeader = true;
    job.dropPartitionColumns = true;
    job.fieldDelimiter = ';';
    EXPECT_EQ(Run(job).first, (Files{{"in_(empty).csv", "x\r\n"}}));
}

TEST_F(SplitByValueTest, LimitsNumberEachValuesPackages) {
    SplitJob job = ByValue("k,v\na,1\nb,2\na,3\na,4\nb,5\n", {"k", 0}, 2);
    job.repeatHeader = job.firstRowHeader = true;
    const Files expected = {{"in_a_1.csv", "k,v\r\na,1\r\na,3\r\n"},
                            {"in_a_2.csv", "k,v\r\na,4\r\n"},
                            {"in_b_1.csv", "k,v\r\nb,2\r\nb,5\r\n"}};
    EXPECT_EQ(Run(job), std::make_pair(expected, std::string("no error")));

    // By size: the row that does not fit opens the value's next package.
    job = ByValue("a,1111\na,2222\nb,3\na,4\n", {"", 1});
    job.maxPackageBytes = 14;
    const Files bySize = {{"in_a_1.csv", "a,1111\r\n"},
                          {"in_a_2.csv", "a,2222\r\na,4\r\n"},
                          {"in_b_1.csv", "b,3\r\n"}};
    EXPECT_EQ(Run(job), std::make_pair(bySize, std::string("no error")));
}

TEST_F(SplitByValueTest, ShortRowsGoToTheEmptyValueWithOneWarning) {
    SplitJob job = ByValue("a,1\nlonely\n,2\nb,3\nalso\n", {"", 2});
    auto [files, error] = Run(job);
    EXPECT_EQ(error, "no error");
    EXPECT_EQ(files, (Files{{"in_1.csv", "a,1\r\n"},
                            {"in_(empty).csv", "lonely\r\nalso\r\n"},
                            {"in_2.csv", ",2\r\n"},
                            {"in_3.csv", "b,3\r\n"}}));
    EXPECT_EQ(recorder.warnings,
              std::vector<std::string>{"Line 2 has fewer fields than column 2: its row and every "
                                       "such row went to the \"(empty)\" packages"});
}

TEST_F(SplitByValueTest, RefusesWhatCannotBeDone) {
    SplitJob job = ByValue("Country,City\nDE,x\n", {"Town", 0});
    job.firstRowHeader = true;
    EXPECT_EQ(Run(job).second,
              "The header has no column \"Town\"; its columns are \"Country\", \"City\"");
    EXPECT_TRUE(Run(job).first.empty());
    job.firstRowHeader = false;
    EXPECT_EQ(Run(job).second,
              "A column is chosen by its name only when the first row is the header");
}

// Values that clean up to one name (blanks, dots, "/" and controls, the empty value and
// "(empty)", long values and a value spelling a long one's name), that differ only in letter
// case, or whose names files held before the run: each value's rows go to packages of its own,
// all named after it alone (also with letter case ignored) and numbered for it alone, the first
// value to come keeping its own name; " (2)" only steps around the files that were there. The
// same names when the values are set aside (2000 others first), also when few values are served
// at once and the fingerprints of their names are in a temporary file, and with a filter command
// every package gets a $FILE and a PW_PACKAGE of its own.
TEST_F(SplitByValueTest, EveryValueHasPackagesOfItsOwn) {
    const std::string longValue(130, 'L');
    const std::vector<std::string> values = {
        "Smith", "Smith ", " Smith", "Smith.", "smith", "SMITH",
        "", ".", "..", " .. ", "(empty)", "(EMPTY)",
        "a/b", "a_b", "a\nb", "a\tb",
        "Room", "Room (2)", "room (3)",  // what " (2)" makes of another name
        "\xC3\x84rger", "\xC3\xA4rger",    // Ärger, ärger
        longValue, longValue + "x", ValueFileName(longValue),
        "Old", "Older",  // files of these names are there before the run
    };
    const std::map<std::string, std::string> ownNames = {
        {"Smith", "Smith"}, {"", "(empty)"}, {"a/b", "a_b"}, {"Room", "Room"},
        {"\xC3\x84rger", "\xC3\x84rger"}, {longValue, ValueFileName(longValue)}, {"Old", "Old"},
        {"Older", "Older"}};
    auto quoted = [](const std::string& value) {
        std::string text = "\"";
        for (const char c : value) text += c == '"' ? std::string("\"\"") : std::string(1, c);
        return text + "\"";
    };
    struct Mode {
        std::int64_t rows;
        int others;  // values before these, so that these are set aside
        bool filter;
        bool tiny = false;  // a few values served at once, their names' fingerprints on disk
    };
    std::map<std::string, std::string> namesServedAtOnce;  // value -> stem, by row limit
    for (const Mode mode : {Mode{0, 0, false}, Mode{2, 0, false}, Mode{0, 2000, false},
                            Mode{2, 2000, false}, Mode{0, 0, true}, Mode{2, 0, true},
                            Mode{0, 0, false, true}, Mode{2, 2000, false, true},
                            Mode{2, 0, true, true}}) {
        SCOPED_TRACE(std::to_string(mode.rows) + " " + std::to_string(mode.others) +
                     (mode.filter ? " filter" : "") + (mode.tiny ? " tiny" : ""));
        SplitBuffers buffers;
        if (mode.tiny) {
            buffers.valuesServed = 3;
            buffers.fingerprintsInMemory = 5;
        }
        std::string input;
        std::map<std::string, std::string> valueOf;        // row -> its value
        std::map<std::string, std::string> expectedRows;   // value -> its rows
        for (int other = 0; other < mode.others; ++other) {
            input += "f" + std::to_string(other) + ",0\n";
        }
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::string row = quoted(values[i]) + "," + std::to_string(round * 100 + i);
                input += row + "\n";
                valueOf[row] = values[i];
                expectedRows[values[i]] += row + "\r\n";
            }
        }
        SplitJob job = ByValue(input, {"", 1}, mode.rows);
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out/numbers");
        const std::vector<std::string> before =
            mode.filter ? std::vector<std::string>{}
            : mode.rows == 0 ? std::vector<std::string>{"in_Old.csv", "in_Old (2).csv", "in_Older.csv"}
                             : std::vector<std::string>{"in_Old_2.csv", "in_Older_1.csv"};
        for (const std::string& name : before) test::WriteBytes(dir / ("out/" + name), "before\n");
        if (mode.filter) {
            // noclobber: a $FILE or a number given twice fails the run.
            job.filter.command = "set -C; cat > \"$FILE\" && printf %s \"$FILE\" > \"" +
                                 (dir / "out/numbers") + "/$PW_PACKAGE\"";
        }
        Recorder observer;
        ASSERT_EQ(test::ErrorText<SplitError>([&] { RunSplit(job, observer, buffers); }),
                  "no error");

        std::map<std::string, std::map<std::int64_t, std::string>> packagesOf;  // by number
        std::map<std::string, std::string> stemOf;
        std::set<std::string> folded;
        const std::set<std::string> there(before.begin(), before.end());
        for (const std::string& name : test::ListNames(dir / "out")) {
            if (name == "numbers" || there.contains(name)) continue;
            const std::string text = test::ReadBytes(dir / ("out/" + name));
            if (name.starts_with("in_f")) continue;  // one of the others
            EXPECT_TRUE(folded.insert(FoldedCase(name)).second) << name;
            // Every row of the package is of one value.
            std::string value;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find("\r\n", at);
                ASSERT_NE(end, std::string::npos) << name;
                const auto row = valueOf.find(text.substr(at, end - at));
                ASSERT_NE(row, valueOf.end()) << name;
                if (at == 0) value = row->second;
                EXPECT_EQ(row->second, value) << name;
                at = end + 2;
            }
            // in_<stem>[_<n>][ (k)].csv, " (k)" only where a file was there before the run.
            ASSERT_TRUE(name.starts_with("in_") && name.ends_with(".csv")) << name;
            std::string stem = name.substr(3, name.size() - 7);
            const std::size_t open = stem.rfind(" (");
            if (stem.ends_with(')') && open != std::string::npos &&
                stem.find_first_not_of("0123456789", open + 2) == stem.size() - 1) {
                const int k = std::stoi(stem.substr(open + 2));
                stem.resize(open);
                EXPECT_TRUE(there.contains("in_" + stem + ".csv")) << name;
                if (k > 2) {
                    EXPECT_TRUE(there.contains("in_" + stem + " (" + std::to_string(k - 1) + ").csv"))
                        << name;
                }
            }
            std::int64_t number = 0;
            if (mode.rows != 0) {
                const std::size_t underscore = stem.rfind('_');
                number = std::stoll(stem.substr(underscore + 1));
                stem.resize(underscore);
            }
            const auto [known, added] = stemOf.emplace(value, stem);
            EXPECT_EQ(known->second, stem) << name;  // all of a value's packages carry its name
            EXPECT_TRUE(packagesOf[value].emplace(number, text).second) << name;
        }
        ASSERT_EQ(packagesOf.size(), values.size());
        std::set<std::string> stems;
        for (const std::string& value : values) {
            SCOPED_TRACE(value);
            // Numbered 1, 2, ... for this value alone, its rows in input order.
            std::string rows;
            std::int64_t next = mode.rows == 0 ? 0 : 1;
            for (const auto& [number, text] : packagesOf[value]) {
                EXPECT_EQ(number, next++);
                rows += text;
            }
            EXPECT_EQ(rows, expectedRows[value]);
            EXPECT_TRUE(stems.insert(FoldedCase(stemOf[value])).second) << stemOf[value];
            if (const auto own = ownNames.find(value); own != ownNames.end()) {
                EXPECT_EQ(stemOf[value], own->second);
            } else if (mode.rows != 0 && (value == "Room (2)" || value == "room (3)")) {
                EXPECT_EQ(stemOf[value], value);  // "_1" follows: no " (2)" can make it
            } else {
                EXPECT_NE(stemOf[value].find('~'), std::string::npos) << stemOf[value];
            }
            // Served at once or set aside, a value's name is the same.
            const std::string key = std::to_string(mode.rows) + value;
            const auto [first, fresh] = namesServedAtOnce.emplace(key, stemOf[value]);
            EXPECT_EQ(first->second, stemOf[value]);
        }
        for (const std::string& name : before) {
            EXPECT_EQ(test::ReadBytes(dir / ("out/" + name)), "before\n") << name;
        }
        if (mode.filter) {
            // PW_PACKAGE: 1, 2, 3, ... one number per package, each with its own $FILE.
            const std::vector<std::string> numbers = test::ListNames(dir / "out/numbers");
            std::set<std::string> files;
            for (std::size_t n = 1; n <= numbers.size(); ++n) {
                files.insert(test::ReadBytes(dir / ("out/numbers/" + std::to_string(n))));
            }
            EXPECT_EQ(files.size(), numbers.size());
            EXPECT_EQ(numbers.size(), folded.size());
        }
    }
}

// Many values through a pool of three open files and a tiny buffer: files are closed and opened
// again to append many times, and rows set aside in buckets reach the same packages.
TEST_F(SplitByValueTest, AnyNumberOfValuesWithThreeOpenFiles) {
    std::string input;
    Files expected;
    for (int row = 0; row < 600; ++row) {
        const std::string value = std::string("v").append(std::to_string(row * 7 % 37));
        const std::string line = value + "," + std::to_string(row);
        input += line + "\n";
        expected["in_" + value + ".csv"] += line + "\r\n";
    }
    const std::string inputPath = dir / "in.csv";
    test::WriteBytes(inputPath, input);
    for (const std::size_t servedAtOnce : {std::size_t{100}, std::size_t{5}, std::size_t{0}}) {
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directory(dir / "out");
        Recorder observer;
        ValuePackageRules rules{dir / "out", {"in"}, ".csv"};
        rules.encoding = Encoding::Utf8NoBOM;
        rules.maxOpenFiles = 3;
        rules.bufferBudget = 50;
        ValueRouter router(rules, observer, servedAtOnce);
        std::size_t row = 0;
        for (std::size_t at = 0; at < input.size(); ++row) {
            const std::size_t end = input.find('\n', at);
            const std::string line = input.substr(at, end - at);
            router.BeginRow(line.substr(0, line.find(',')));
            router.WriteText(line);
            router.EndRow();
            at = end + 1;
        }
        router.Finish();
        EXPECT_EQ(Packages(), expected) << servedAtOnce;
        EXPECT_EQ(router.packagesWritten(), 37);
    }
}

// Compressed packages through the same pool of three open files, a tiny buffer and rows set
// aside: each package file (a member or frame begun each time it is taken up again) holds the
// plain package's text, also when rows move on to the next package under a size limit.
TEST_F(SplitByValueTest, CompressedPackagesSetAsideAndTakenUpAgain) {
    std::vector<std::string> rows;
    for (int row = 0; row < 300; ++row) {
        std::string text = std::string("v").append(std::to_string(row * 7 % 23)).append(",");
        rows.push_back(text.append(std::string(row % 13, 'x')).append(std::to_string(row)));
    }
    struct Limit {
        std::int64_t rows, bytes;
    };
    for (const Limit limit : {Limit{0, 0}, Limit{4, 0}, Limit{0, 40}}) {
        Files plain;
        for (const Compression compression :
             {Compression::None, Compression::Gzip, Compression::Zstd}) {
            SCOPED_TRACE(std::to_string(limit.rows) + " " + std::to_string(limit.bytes) + " " +
                         std::string(CompressionSuffix(compression)));
            std::filesystem::remove_all(dir / "out");
            std::filesystem::create_directory(dir / "out");
            const auto outputs =
                MakeFileOutputs(compression, compression == Compression::None ? 0
                                                                              : LevelsOf(compression).fast);
            Recorder observer;
            ValuePackageRules rules{dir / "out", {"in"}, ".csv", limit.rows, limit.bytes};
            rules.encoding = Encoding::Utf8NoBOM;
            rules.maxOpenFiles = 3;
            rules.bufferBudget = 30;
            rules.outputs = outputs.get();
            ValueRouter router(rules, observer, /*servedAtOnce=*/8);
            for (const std::string& row : rows) {
                router.BeginRow(row.substr(0, row.find(',')));
                // In two pieces, so that a row is open while others are written.
                router.WriteText(row.substr(0, 3));
                router.WriteText(row.substr(3));
                router.EndRow();
            }
            router.Finish();
            if (compression == Compression::None) {
                plain = Packages();
                EXPECT_GE(plain.size(), 23u);
            } else {
                EXPECT_EQ(test::Decompressed(Packages(), compression), plain);
            }
        }
    }
}

TEST(ValuePackagesTest, NeverAppendsToAFileThatTookAPackagesPlace) {
    test::TempDir dir;
    Recorder observer;
    ValuePackageRules rules{dir.path(), {"p"}, ".csv"};
    rules.encoding = Encoding::Utf8NoBOM;
    rules.maxOpenFiles = 1;
    rules.bufferBudget = 1;
    ValuePackages packages(rules, observer);
    auto row = [&](const std::string& value) {
        packages.BeginRow(value);
        packages.WriteText(value);
        packages.EndRow();
    };
    row("a");
    row("b");  // writes b, closing a's file
    EXPECT_EQ(packages.openFiles(), 1u);
    std::filesystem::rename(dir / "p_a.csv", dir / "moved.csv");
    test::WriteBytes(dir / "p_a.csv", "not ours\n");
    EXPECT_EQ(test::ErrorText<SplitError>([&] { row("a"); }),
              "Cannot write file \"" + (dir / "p_a.csv") +
                  "\". Another file took its place during the split");
    EXPECT_EQ(test::ReadBytes(dir / "p_a.csv"), "not ours\n");
    EXPECT_EQ(test::ReadBytes(dir / "moved.csv"), "a\r\n");
}

// Batches written on a thread of their own, while the next rows are held, by one writer or by
// four side by side: through three open files, with row and size limits and compressed
// packages, the packages and the run's messages are the ones written here; on a full disk,
// every package still holds whole rows of its value in input order.
TEST_F(SplitByValueTest, BatchesWrittenAsideMakeTheSamePackages) {
    std::vector<std::string> rows;
    for (int row = 0; row < 30000; ++row) {
        rows.push_back(std::string("v").append(std::to_string(row * 7 % 12)).append(",text of row ")
                           .append(std::string(row % 29, 'x')).append(std::to_string(row)));
    }
    struct Case {
        std::int64_t rows, bytes;
        Compression compression;
        long room;  // bytes the disk takes; below 0: no limit
    };
    const Case cases[] = {
        {0, 0, Compression::None, -1},     {7, 0, Compression::None, -1},
        {0, 3000, Compression::None, -1},  {0, 0, Compression::Gzip, -1},
        {5, 0, Compression::Zstd, -1},     {0, 0, Compression::None, 100000},
        {0, 0, Compression::None, 700000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " " + std::to_string(c.bytes) + " " +
                     std::to_string(c.room));
        // Written here; aside by one writer; aside by four.
        Files written[3];
        std::string errors[3];
        std::vector<std::string> texts[3];
        for (const int way : {0, 1, 2}) {
            std::filesystem::remove_all(dir / "out");
            std::filesystem::create_directory(dir / "out");
            const auto outputs = MakeFileOutputs(c.compression, 1);
            Recorder observer;
            ValuePackageRules rules{dir / "out", {"in"}, ".csv", c.rows, c.bytes};
            rules.encoding = Encoding::Utf8NoBOM;
            rules.maxOpenFiles = 3;
            // Room for two batches of the 12 values at least; several are written.
            rules.bufferBudget = std::size_t{512} << 10;
            rules.outputs = outputs.get();
            rules.writeAside = way > 0;
            rules.writers = way == 2 ? 4 : 1;
            {
                std::optional<test::DiskFullAfter> full;
                if (c.room >= 0) full.emplace(c.room);
                ValueRouter router(rules, observer);
                errors[way] = test::ErrorText<SplitError>([&] {
                    try {
                        for (const std::string& row : rows) {
                            router.AddRow(row.substr(0, row.find(',')), row);
                        }
                        router.Finish();
                    } catch (...) {
                        router.Abandon();
                        throw;
                    }
                });
                EXPECT_EQ(router.packagesWritten(), static_cast<std::int64_t>(Packages().size()));
            }
            texts[way] = observer.texts;
            written[way] = c.compression == Compression::None
                                 ? Packages()
                                 : test::Decompressed(Packages(), c.compression);
        }
        if (c.room < 0) {
            for (const int way : {1, 2}) {
                EXPECT_EQ(errors[way], "no error");
                EXPECT_EQ(written[way], written[0]);
            }
            EXPECT_EQ(texts[2], texts[1]);
            EXPECT_GE(written[0].size(), 12u);
            continue;
        }
        for (const int way : {1, 2}) {
            EXPECT_NE(errors[way].find("No space left on device"), std::string::npos);
            for (const auto& [name, bytes] : written[way]) {
                // The value's rows from its first on, whole.
                const std::string value = name.substr(3, name.size() - 7);
                std::string expected;
                for (const std::string& row : rows) {
                    if (expected.size() >= bytes.size()) break;
                    if (row.starts_with(value + ",")) expected.append(row).append("\r\n");
                }
                EXPECT_EQ(bytes, expected) << name;
            }
        }
    }
}

// A full disk, at several points of the run: it fails with the system's reason, and every
// package left is a valid file (each gzip member, zstd frame whole) holding the header and then
// whole rows of one value, those of its package in input order: none is empty or holds the
// header alone. With more values than are served at once, the rows set aside too, also when
// they are set aside again, level after level.
TEST_F(SplitByValueTest, AFullDiskLeavesValidPackagesOfWholeRowsNoneEmpty) {
    struct Case {
        Compression compression;
        std::int64_t rowsPerPackage;
        int values;
        int rows;
        bool small = false;  // a few values served at once, the others set aside level after level
    };
    const int many = static_cast<int>(ValueRouter::kServedAtOnce) + 100;
    const Case cases[] = {
        {Compression::None, 0, 60, 1500},  {Compression::Gzip, 0, 60, 1500},
        {Compression::Zstd, 0, 60, 1500},  {Compression::None, 5, 60, 1500},
        {Compression::Gzip, 5, 60, 1500},  {Compression::Zstd, 5, 60, 1500},
        {Compression::None, 0, many, 2 * many}, {Compression::Zstd, 1, many, 2 * many},
        {Compression::None, 0, 300, 1500, true}, {Compression::Gzip, 5, 300, 1500, true},
    };
    SplitBuffers small;
    small.valuesServed = 4;
    small.fingerprintsInMemory = 10;
    const std::string header = "key,text";
    for (const Case& c : cases) {
        std::string input = header + "\n";
        std::map<std::string, std::vector<std::string>> rowsOf;  // as the packages hold them
        for (int row = 0; row < c.rows; ++row) {
            const std::string value = "v" + std::to_string(row * 7 % c.values);
            const std::string line =
                value + ",text of row " + std::to_string(row) + std::string(row % 13, 'x');
            input += line + "\n";
            rowsOf[value].push_back(line + "\r\n");
        }
        for (const long room : {0L, 64L, 2000L, 9000L}) {
            const std::string context = std::string(CompressionSuffix(c.compression)) + " -n " +
                                        std::to_string(c.rowsPerPackage) + ", " +
                                        std::to_string(c.values) + " values, room " +
                                        std::to_string(room) + (c.small ? ", small" : "");
            SplitJob job = ByValue(input, {"key", 0}, c.rowsPerPackage);
            job.firstRowHeader = job.repeatHeader = true;
            job.compression = c.compression;
            std::string error;
            {
                test::DiskFullAfter full(room);
                error = Run(job, c.small ? small : SplitBuffers{}).second;
            }
            EXPECT_NE(error.find("No space left on device"), std::string::npos) << context;
            for (const auto& [name, bytes] : Packages()) {
                std::string text;
                if (c.compression == Compression::Gzip) {
                    EXPECT_NO_THROW(text = test::Gunzip(bytes)) << context << ": " << name;
                } else if (c.compression == Compression::Zstd) {
                    EXPECT_NO_THROW(text = test::Unzstd(bytes)) << context << ": " << name;
                } else {
                    text = bytes;
                }
                ASSERT_TRUE(text.starts_with(header + "\r\n")) << context << ": " << name;
                const std::size_t body = header.size() + 2;
                ASSERT_GT(text.size(), body) << context << ": " << name << " holds no row";
                // Its rows: a run of its value's rows beginning where a package begins.
                const std::string value = text.substr(body, text.find(',', body) - body);
                const std::vector<std::string>& all = rowsOf[value];
                std::size_t first = 0;
                while (first < all.size() && text.compare(body, all[first].size(), all[first]) != 0) {
                    ++first;
                }
                ASSERT_LT(first, all.size()) << context << ": " << name;
                if (c.rowsPerPackage > 0) {
                    EXPECT_EQ(first % static_cast<std::size_t>(c.rowsPerPackage), 0u) << name;
                } else {
                    EXPECT_EQ(first, 0u) << context << ": " << name;
                }
                std::size_t at = body;
                std::size_t count = 0;
                for (std::size_t i = first; i < all.size() && at < text.size(); ++i, ++count) {
                    if (text.compare(at, all[i].size(), all[i]) != 0) break;
                    at += all[i].size();
                }
                EXPECT_EQ(at, text.size()) << context << ": " << name << " ends in part of a row";
                if (c.rowsPerPackage > 0) {
                    EXPECT_LE(count, static_cast<std::size_t>(c.rowsPerPackage)) << name;
                }
            }
        }
    }
}

// A stop while the rows of the values beyond the first ones are written out at the end (also when
// they are set aside again, level after level): the run is cancelled there, every package holds
// whole rows of its value in input order, and the rows set aside are gone with their folder.
TEST_F(SplitByValueTest, AStopIsSeenWhileRowsSetAsideAreWritten) {
    constexpr int kValues = static_cast<int>(ValueRouter::kServedAtOnce) + 400;
    std::string input;
    for (int row = 0; row < 3 * kValues; ++row) {
        input.append("v").append(std::to_string(row % kValues)).append(",");
        input.append(std::to_string(row)).append("\n");
    }
    struct StopAtPackage : Recorder {
        void status(const std::string& text) override {
            if (text.starts_with("Writing ") && ++opened == stopAt) stop.request_stop();
            Recorder::status(text);
        }
        std::stop_token stopToken() override { return stop.get_token(); }
        std::stop_source stop;
        int opened = 0;
        int stopAt = 0;
    };
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    SplitBuffers small;  // the values set aside are set aside again, level after level
    small.valuesServed = 6;
    small.fingerprintsInMemory = 10;
    struct Case {
        int stopAt;
        SplitBuffers buffers;
    };
    for (const Case& c : {Case{static_cast<int>(ValueRouter::kServedAtOnce) + 1, {}},
                          Case{kValues - 100, {}}, Case{10, small}, Case{kValues - 100, small}}) {
        const int stopAt = c.stopAt;
        SCOPED_TRACE(std::to_string(stopAt) + " of " + std::to_string(c.buffers.valuesServed));
        std::filesystem::remove_all(dir / "out");
        StopAtPackage observer;
        observer.stopAt = stopAt;
        const SplitSummary summary = RunSplit(ByValue(input, {"", 1}), observer, c.buffers);
        EXPECT_TRUE(summary.cancelled);
        EXPECT_EQ(observer.texts.back(), "Cancelled");
        const Files files = Packages();
        EXPECT_EQ(summary.packagesWritten, static_cast<std::int64_t>(files.size()));
        EXPECT_LT(files.size(), static_cast<std::size_t>(kValues));
        for (const auto& [name, bytes] : files) {
            // A value's rows are rows value, value + kValues, ...: the first ones, whole.
            const int value = std::stoi(name.substr(4));
            std::string expected;
            for (int row = value; expected.size() < bytes.size(); row += kValues) {
                expected.append("v").append(std::to_string(value)).append(",");
                expected.append(std::to_string(row)).append("\r\n");
            }
            EXPECT_EQ(bytes, expected) << name;
        }
        EXPECT_TRUE(test::ListNames(tmp.path()).empty());
    }
}

// How far the rows set aside are: told as they are taken and as they are written back, all of
// them written before the run completes; nothing while no row is set aside.
TEST_F(SplitByValueTest, TellsHowFarTheRowsSetAsideAre) {
    struct SetAsideRecorder : Recorder {
        void rowsSetAside(const SetAsideBytes& bytes) override {
            reports.push_back(bytes);
            texts.push_back("set aside");
        }
        std::vector<SetAsideBytes> reports;
    };
    const auto input = [](int values, int rows) {
        std::string text;
        for (int row = 0; row < rows; ++row) {
            text.append("value ").append(std::to_string(row % values)).append(",");
            text.append(std::string(200, 'x')).append("\n");
        }
        return text;
    };
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    {
        const int values = static_cast<int>(ValueRouter::kServedAtOnce) + 3000;
        const std::string text = input(values, 3 * values);
        SetAsideRecorder observer;
        RunSplit(ByValue(text, {"", 1}), observer);
        ASSERT_GE(observer.reports.size(), 2u);
        const SetAsideBytes& last = observer.reports.back();
        // Every row is taken (its text without the line break); those of the values beyond the
        // first are set aside, and all of them are written.
        EXPECT_EQ(last.taken, static_cast<std::int64_t>(text.size()) - 3 * values);
        EXPECT_GT(last.setAside, last.taken / 2);
        EXPECT_LT(last.setAside, last.taken);
        EXPECT_EQ(last.written, last.setAside);
        for (std::size_t i = 1; i < observer.reports.size(); ++i) {
            EXPECT_GE(observer.reports[i].taken, observer.reports[i - 1].taken);
            EXPECT_GE(observer.reports[i].setAside, observer.reports[i - 1].setAside);
            EXPECT_GE(observer.reports[i].written, observer.reports[i - 1].written);
        }
        EXPECT_TRUE(std::any_of(observer.reports.begin(), observer.reports.end(),
                                [&](const SetAsideBytes& b) {
                                    return b.written > 0 && b.written < last.setAside;
                                }));
        // The last word before "Completed" is that all is written.
        ASSERT_GE(observer.texts.size(), 2u);
        EXPECT_EQ(observer.texts.back(), "Completed");
        const auto lastReport = std::find(observer.texts.rbegin(), observer.texts.rend(), "set aside");
        EXPECT_TRUE(std::all_of(observer.texts.rbegin() + 1, lastReport,
                                [](const std::string& t) { return t.starts_with("Writing "); }));
    }
    {
        SetAsideRecorder observer;
        RunSplit(ByValue(input(50, 20000), {"", 1}), observer);
        EXPECT_TRUE(observer.reports.empty());
    }
}

// Beyond the budgets: a few values served at once (the rows of the others set aside again,
// level after level) and the fingerprints of the values' names in a temporary file make the same
// packages, names, warnings and reports of packages as the default budgets, in every layout;
// each value's packages are made in their order, and the temporary files are gone at the end.
TEST_F(SplitByValueTest, SmallBudgetsMakeTheSamePackages) {
    const int values = 400;
    std::string input = "text,key\n";
    for (int row = 0; row < 3 * values; ++row) {
        // Values that differ only in letter case take hashed names, whichever comes first.
        const int value = row * 7 % values;
        input.append(std::string(row % 7, 'x')).append(std::to_string(row)).append(",");
        const bool upper = value % 50 == 0;  // V51 and v51
        input.append(upper ? "V" : "v").append(std::to_string(upper ? value + 1 : value)).append("\n");
        if (row == 100) input.append("short\n");  // goes to "(empty)", with a warning
    }
    auto allFiles = [&] {
        Files files;
        const std::filesystem::path out = dir / "out";
        if (!std::filesystem::exists(out)) return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) continue;
            const std::string bytes = test::ReadBytes(entry.path().string());
            files[std::filesystem::relative(entry.path(), out).string()] = bytes;
        }
        return files;
    };
    struct Case {
        const char* name;
        std::int64_t rows, bytes;
        Compression compression;
        bool hive, filter;
    };
    const Case cases[] = {
        {"plain", 0, 0, Compression::None, false, false},
        {"-n 2", 2, 0, Compression::None, false, false},
        {"--max-bytes 60", 0, 60, Compression::None, false, false},
        {"gzip -n 2", 2, 0, Compression::Gzip, false, false},
        {"zstd", 0, 0, Compression::Zstd, false, false},
        {"hive", 0, 0, Compression::None, true, false},
        {"filter -n 2", 2, 0, Compression::None, false, true},
    };
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitJob job = ByValue(input, {"key", 0}, c.rows);
        job.firstRowHeader = job.repeatHeader = true;
        job.maxPackageBytes = c.bytes;
        job.compression = c.compression;
        job.hiveLayout = c.hive;
        if (c.filter) job.filter.command = "cat > \"$FILE\"";
        struct Result {
            Files files;
            std::vector<std::string> texts, warnings;
            std::int64_t packages = 0;
        };
        auto run = [&](const SplitBuffers& buffers) {
            std::filesystem::remove_all(dir / "out");
            std::filesystem::create_directories(dir / "out");
            Recorder observer;
            const SplitSummary summary = RunSplit(job, observer, buffers);
            Result result{allFiles(), observer.texts, observer.warnings, summary.packagesWritten};
            if (c.compression != Compression::None) {
                result.files = test::Decompressed(result.files, c.compression);
            }
            EXPECT_TRUE(test::ListNames(tmp.path()).empty());
            return result;
        };
        const Result expected = run({});
        SplitBuffers small;
        small.valuesServed = 5;
        small.fingerprintsInMemory = 40;
        Result got = run(small);
        EXPECT_EQ(got.files, expected.files);
        EXPECT_EQ(got.warnings, expected.warnings);
        EXPECT_EQ(got.packages, expected.packages);
        EXPECT_GE(expected.packages, values - 1);
        // The same reports, the packages of the values set aside in another order: but each
        // value's in its own.
        std::vector<std::string> texts = got.texts;
        std::vector<std::string> sorted = expected.texts;
        std::sort(texts.begin(), texts.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(texts, sorted);
        if (c.rows != 0) {
            std::map<std::string, std::string> lastOf;  // value's stem -> its last package
            for (const std::string& text : got.texts) {
                const std::size_t under = text.rfind('_');
                if (!text.starts_with("Writing ") || under == std::string::npos) continue;
                const std::string stem = text.substr(0, under);
                const std::string number = text.substr(under + 1, text.find('.', under) - under - 1);
                EXPECT_EQ(std::stoi(number), lastOf.contains(stem) ? std::stoi(lastOf[stem]) + 1 : 1)
                    << text;
                lastOf[stem] = number;
            }
        }
    }
}

// The window's preview: the first records as the split by value reads them, with the delimiter
// found (or given) and the encoding the input is read in.
TEST_F(SplitByValueTest, PreviewsTheFirstRecords) {
    using Records = std::vector<std::vector<std::string>>;
    Recorder observer;
    ColumnPreview preview = PreviewColumns(Job(kSales, 0), observer, 4);
    EXPECT_EQ(preview.delimiter, ';');
    EXPECT_EQ(preview.encoding, Encoding::Utf8);
    EXPECT_EQ(preview.records, (Records{{"Country", "City", "Sales"},
                                        {"DE", "Berlin", "1"},
                                        {"FR", "Paris; Centre", "2"},
                                        {"D\"E", "x", "3"}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));

    // UTF-16 with its mark, read as text; a given delimiter; a last record without its break.
    SplitJob job = Job(std::string("\xFF\xFE" "a\0|\0b\0,\0c\0\n\0\"\0x\0\n\0y\0\"\0", 24), 0);
    job.fieldDelimiter = ',';
    preview = PreviewColumns(job, observer);
    EXPECT_EQ(preview.delimiter, ',');
    EXPECT_EQ(preview.encoding, Encoding::Utf16LE);
    EXPECT_EQ(preview.records, (Records{{"a|b", "c"}, {"x\ny"}}));
}

TEST(EqualPartsTest, PlansShares) {
    struct Case {
        std::int64_t rows, parts, perPackage, larger;
    };
    const Case cases[] = {
        {10, 3, 4, 1},  // 4 3 3
        {11, 3, 4, 2},  // 4 4 3
        {9, 3, 3, 3},   // 3 3 3
        {3, 3, 1, 3},   // one each
        {2, 5, 1, 2},   // 1 1 0 0 0
        {0, 4, 0, 0},   // all empty
        {7, 1, 7, 1},
    };
    for (const Case& c : cases) {
        const PartsPlan plan = PlanParts(c.rows, c.parts);
        EXPECT_EQ(plan.rowsPerPackage, c.perPackage) << c.rows << "/" << c.parts;
        EXPECT_EQ(plan.largerPackages, c.larger) << c.rows << "/" << c.parts;
    }
}

TEST_F(SplitByValueTest, EqualPartsDifferByOneRowAtMost) {
    auto rowsOf = [](const std::string& bytes) {
        std::int64_t rows = 0;
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
             at = bytes.find("\r\n", at + 2)) {
            ++rows;
        }
        return rows;
    };
    struct Case {
        int rows;
        std::int64_t parts;
        std::vector<std::int64_t> counts;  // data rows per package, in order
    };
    const Case cases[] = {{10, 3, {4, 3, 3}}, {3, 3, {1, 1, 1}}, {2, 4, {1, 1, 0, 0}},
                          {0, 2, {}},     {12, 1, {12}}};
    for (const Case& c : cases) {
        for (const bool header : {false, true}) {
            std::string input = header ? "h\n" : "";
            for (int i = 0; i < c.rows; ++i) input.append("r").append(std::to_string(i)).append("\n");
            SplitJob job = Job(input, 50);
            job.parts = c.parts;
            job.firstRowHeader = job.repeatHeader = header;
            auto [files, error] = Run(job);
            EXPECT_EQ(error, "no error");
            ASSERT_EQ(files.size(), c.counts.size()) << c.rows << "/" << c.parts;
            std::string joined;
            for (std::size_t i = 0; i < c.counts.size(); ++i) {
                const std::string bytes = files["in_" + std::to_string(i + 1) + ".csv"];
                EXPECT_EQ(rowsOf(bytes) - (header ? 1 : 0), c.counts[i]) << c.rows << "/" << c.parts;
                if (header) {
                    EXPECT_TRUE(bytes.starts_with("h\r\n"));
                }
                joined += header ? bytes.substr(3) : bytes;
            }
            std::string rows;
            for (int i = 0; i < c.rows; ++i) rows.append("r").append(std::to_string(i)).append("\r\n");
            EXPECT_EQ(joined, rows);  // input order
        }
    }
}

// What the packages hold, whatever their names: a long value's name ends in a hash.
std::multiset<std::string> Contents(const Files& files) {
    std::multiset<std::string> contents;
    for (const auto& [name, bytes] : files) contents.insert(bytes);
    return contents;
}

// UTF-16 LE of UTF-8 text of one- and two-byte characters.
std::string Utf16le(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto c = static_cast<unsigned char>(text[at]);
        unsigned unit = c;
        if (c >= 0xC0) unit = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[++at]) & 0x3Fu);
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// Fields and a header far longer than what is held of them: two keys that agree in all that is
// kept of them and differ after are two values (the rest is told by its hash); a row whose key
// comes after megabytes of it reaches its value's package whole, in whole characters (UTF-16
// packages too); a header longer than what is held for each package opens every one of them.
TEST_F(SplitByValueTest, LongKeysRowsAndHeadersReachTheirPackagesWhole) {
    const std::string kept(70000, 'x');  // longer than what is kept of a value
    std::string before;                  // over a megabyte, é's across every read block
    for (int i = 0; before.size() < (std::size_t{3} << 19); ++i) before += i % 3 ? "abc" : "é";
    const std::string header = "k," + std::string((std::size_t{1} << 20) + 5000, 'h');
    struct Case {
        const char* name;
        std::string input;
        const char* columnName;  // else the column number
        std::int64_t columnNumber;
        bool header;
        OutputChoice encoding;
        Compression compression;
        std::multiset<std::string> expected;  // before the encoding
    };
    const Case cases[] = {
        {"long keys",
         kept + "1,a\n" + kept + "2,b\n" + kept + "1,c\n",
         "", 1, false, OutputChoice::Utf8, Compression::None,
         {kept + "1,a\r\n" + kept + "1,c\r\n", kept + "2,b\r\n"}},
        {"key after a long field",
         before + ",k1,r1\ns,k1,r2\nt,k2,r3\n",
         "", 2, false, OutputChoice::Utf8, Compression::None,
         {before + ",k1,r1\r\ns,k1,r2\r\n", "t,k2,r3\r\n"}},
        {"the same into UTF-16",
         before + ",k1,r1\ns,k1,r2\nt,k2,r3\n",
         "", 2, false, OutputChoice::Utf16LEBom, Compression::None,
         {before + ",k1,r1\r\ns,k1,r2\r\n", "t,k2,r3\r\n"}},
        {"long header",
         header + "\na,1\nb,2\na,3\n",
         "k", 0, true, OutputChoice::Utf8, Compression::None,
         {header + "\r\na,1\r\na,3\r\n", header + "\r\nb,2\r\n"}},
        {"long header, gzip",
         header + "\na,1\nb,2\na,3\n",
         "k", 0, true, OutputChoice::Utf8, Compression::Gzip,
         {header + "\r\na,1\r\na,3\r\n", header + "\r\nb,2\r\n"}},
    };
    for (const Case& c : cases) {
        for (const SplitBuffers& buffers : {SplitBuffers{}, SplitBuffers{64, 7}}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(buffers.readBlock));
            SplitJob job = ByValue(c.input, {c.columnName, c.columnNumber});
            job.firstRowHeader = job.repeatHeader = c.header;
            job.outputEncoding = c.encoding;
            job.compression = c.compression;
            const auto [files, error] = Run(job, buffers);
            EXPECT_EQ(error, "no error");
            std::multiset<std::string> expected;
            for (const std::string& text : c.expected) {
                expected.insert(c.encoding == OutputChoice::Utf16LEBom
                                    ? std::string("\xFF\xFE") + Utf16le(text)
                                    : text);
            }
            EXPECT_TRUE(Contents(c.compression == Compression::None
                                     ? files
                                     : test::Decompressed(files, c.compression)) == expected);
        }
    }
}

TEST_F(SplitByValueTest, EqualPartsCountRecordsAndUtf16Rows) {
    SplitJob job = Job("a\n\"b\nb\"\nc\n", 50);
    job.parts = 2;
    job.records = true;
    EXPECT_EQ(Run(job), std::make_pair(Files{{"in_1.csv", "a\r\n\"b\nb\"\r\n"}, {"in_2.csv", "c\r\n"}},
                                       std::string("no error")));
    // UTF-16 with its mark: two-byte breaks are counted as the reader reads them.
    job = Job(std::string("\xFF\xFE" "a\0\n\0b\0\n\0c\0", 12), 50);
    job.parts = 3;
    EXPECT_EQ(Run(job).first.size(), 3u);
    EXPECT_EQ(Run(job).first["in_3.csv"], "c\r\n");
}

std::vector<ValueCount> CountedValues(const SplitJob& job, SplitObserver& observer,
                                     const SplitBuffers& buffers = {}) {
    std::vector<ValueCount> counts;
    CountColumnValues(job, observer, [&](const ValueCount& count) { counts.push_back(count); },
                      buffers);
    return counts;
}

TEST_F(SplitByValueTest, CountsRowsPerValue) {
    SplitJob job = ByValue(kSales, {"country", 0});
    job.firstRowHeader = true;
    Recorder observer;
    const std::vector<ValueCount> counts = CountedValues(job, observer);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"DE", 2}, {"FR", 1}, {"D\"E", 1}, {"a/b", 1}, {"de", 1}};
    ASSERT_EQ(counts.size(), expected.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i].values, std::vector<std::string>{expected[i].first});
        EXPECT_EQ(counts[i].rows, expected[i].second);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// Counted with few values in memory (the rows of the others set aside, level after level), the
// values and their rows are the same and in the same order, long values, the empty value and
// letter case included; the temporary files are gone at the end, and a stop ends the count.
TEST_F(SplitByValueTest, CountsAsManyValuesWithFewInMemory) {
    const std::string longValue(300, 'L');
    std::string input;
    for (int row = 0; row < 6000; ++row) {
        const int value = (row * 7919) % 1500;
        const std::string key = value == 3 ? std::string()
                                : value == 4 ? longValue
                                : value == 5 ? longValue + "x"
                                : std::string(value % 2 == 0 ? "K" : "k") + std::to_string(value / 2);
        input.append(key).append(",").append(std::to_string(row)).append("\n");
    }
    const SplitJob job = ByValue(input, {"", 1});
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    Recorder observer;
    const std::vector<ValueCount> expected = CountedValues(job, observer);
    ASSERT_EQ(expected.size(), 1500u);
    EXPECT_EQ(expected[0].values, std::vector<std::string>{"K0"});
    EXPECT_EQ(expected[0].rows, 4);
    for (const std::size_t inMemory : {std::size_t{1}, std::size_t{7}, std::size_t{600}}) {
        SCOPED_TRACE(inMemory);
        SplitBuffers buffers;
        buffers.valuesServed = inMemory;
        const std::vector<ValueCount> counts = CountedValues(job, observer, buffers);
        ASSERT_EQ(counts.size(), expected.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(counts[i].values, expected[i].values) << i;
            EXPECT_EQ(counts[i].rows, expected[i].rows) << i;
        }
        EXPECT_TRUE(test::ListNames(tmp.path()).empty());
    }
    struct Stopped : Recorder {
        std::stop_token stopToken() override { return stop.get_token(); }
        std::stop_source stop;
    };
    Stopped stopped;
    SplitBuffers buffers;
    buffers.valuesServed = 7;
    std::size_t seen = 0;
    EXPECT_THROW(CountColumnValues(job, stopped, [&](const ValueCount&) {
        if (++seen == 10) stopped.stop.request_stop();
    }, buffers), StopRequested);
    EXPECT_LT(seen, 1500u);
    EXPECT_TRUE(test::ListNames(tmp.path()).empty());
}

}  // namespace
}  // namespace pw::engine
