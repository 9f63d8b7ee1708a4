// parcelwright-split --layout hive: partition folders as the engines read them, the refusals,
// no file outside OUTPUT, and DuckDB reading the folders back as the table that was split.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::WriteBytes;

using Names = std::vector<std::string>;

// Every file under the folder, by its path below it, sorted.
Names FilesUnder(const std::string& folder) {
    Names files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CliHiveTest, EachValueHasAFolderOfItsOwn) {
    TempDir dir;
    WriteBytes(dir / "sales.csv", "Country,City\nDE,Berlin\nFR,Paris\nDE,Bonn\n,Nowhere\n");
    Outcome r = RunCli(dir, {"--repeat-header", "--output-encoding", "utf8", "--by", "Country",
                             "--layout", "hive", "sales.csv", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(dir / "out"),
              (Names{"Country=DE/sales_1.csv", "Country=FR/sales_1.csv",
                     "Country=__HIVE_DEFAULT_PARTITION__/sales_1.csv"}));
    EXPECT_EQ(ReadBytes(dir / "out/Country=DE/sales_1.csv"),
              "Country,City\r\nDE,Berlin\r\nDE,Bonn\r\n");

    // Numbered as the flat layout numbers them; without a header the column is col<k>; a name
    // template names the files in the folders.
    r = RunCli(dir, {"--by", "1", "-n", "1", "--layout", "hive", "--pad", "2", "sales.csv", "num"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(dir / "num"),
              (Names{"col1=Country/sales_01.csv", "col1=DE/sales_01.csv", "col1=DE/sales_02.csv",
                     "col1=FR/sales_01.csv", "col1=__HIVE_DEFAULT_PARTITION__/sales_01.csv"}));
    r = RunCli(dir, {"--header", "--by", "2", "--layout", "hive", "--name-template",
                     "part-{n:05}{ext}", "--compress", "gzip", "sales.csv", "named"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(dir / "named")[0], "City=Berlin/part-00001.csv.gz");

    // A second run never overwrites: its packages take " (2)" in the same folders.
    r = RunCli(dir, {"--header", "--by", "Country", "--layout", "hive", "sales.csv", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListNames(dir / "out/Country=FR"), (Names{"sales_1 (2).csv", "sales_1.csv"}));
}

// Several columns: a folder per column, each within the one before, in the order given; every
// partition column left out of the rows.
TEST(CliHiveTest, CombinationsHaveFoldersWithinFolders) {
    TempDir dir;
    WriteBytes(dir / "sales.csv", "Country,City,Shop\nDE,Berlin,a\nFR,,b\nDE,Berlin,c\n,a/b,d\n");
    const Outcome r =
        RunCli(dir, {"-q", "--repeat-header", "--output-encoding", "utf8", "--by", "City,Country",
                     "--layout", "hive", "--drop-partition-columns", "sales.csv", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesUnder(dir / "out"),
              (Names{"City=Berlin/Country=DE/sales_1.csv",
                     "City=__HIVE_DEFAULT_PARTITION__/Country=FR/sales_1.csv",
                     "City=a%2Fb/Country=__HIVE_DEFAULT_PARTITION__/sales_1.csv"}));
    EXPECT_EQ(ReadBytes(dir / "out/City=Berlin/Country=DE/sales_1.csv"), "Shop\r\na\r\nc\r\n");
}

TEST(CliHiveTest, RefusalsAndNothingOutsideTheOutputFolder) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "k,v\na,1\nb,2\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--layout", "hive", "in.csv", "out"},
          {"--by", "1", "--layout", "tree", "in.csv", "out"},
          {"--by", "1", "--layout", "hive", "--filter", "cat", "in.csv", "out"}}) {
        const Outcome r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }

    // A link where a value's folder goes could lead out of OUTPUT: the run fails, and nothing
    // is written through it.
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "out/k=b");
    const Outcome r = RunCli(dir, {"--header", "--by", "k", "--layout", "hive", "in.csv", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot create folder"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

// What the command prints, or nullopt when it could not be run.
std::optional<std::string> Output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

TEST(CliHiveTest, DuckDbReadsTheFoldersBackAsTheTableThatWasSplit) {
    if (!std::filesystem::exists(std::string(PW_DUCKDB_NODE_MODULES) + "/@duckdb/node-api")) {
        // ./test.sh installs it, so a run there (as CI's) must not pass without the reader.
        if (std::getenv("PW_REQUIRE_DUCKDB") != nullptr) FAIL() << "DuckDB is not installed";
        GTEST_SKIP() << "DuckDB is not installed (scripts/install-deps.sh test)";
    }
    struct Row {
        std::string id, city, note;
    };
    // Values with what paths escape, blanks, letters beyond ASCII, the empty value and the
    // default partition's own text.
    const Row rows[] = {
        {"01", "Berlin", "plain"},
        {"02", "a/b", "slash"},
        {"03", "k=v", "equals"},
        {"04", "100%", "percent"},
        {"05", "  two  blanks ", "blanks"},
        {"06", "München", "umlaut"},
        {"07", "東京", "kanji"},
        {"08", "", "empty"},
        {"09", "__HIVE_DEFAULT_PARTITION__", "default text"},
        {"10", "C:\\x?*#'[1]^{2}", "punctuation"},
        {"11", "Berlin", "again"},
        {"12", "%2F", "an escape itself"},
        {"13", ".", "dot"},
        {"14", "..", "dots"},
    };
    std::string csv = "id,city,note\n";
    for (const Row& row : rows) {
        std::string city = row.city;
        csv += row.id + ",\"" + city + "\"," + row.note + "\n";
    }
    TempDir dir;
    WriteBytes(dir / "t.csv", csv);
    const Outcome r = RunCli(dir, {"--repeat-header", "--output-encoding", "utf8", "--by", "city",
                                   "--layout", "hive", "-n", "1", "t.csv", "out"});
    ASSERT_EQ(r.status, 0) << r.err;

    const auto read = Output("NODE_PATH='" + std::string(PW_DUCKDB_NODE_MODULES) + "' node '" +
                             PW_DUCKDB_READER + "' '" + (dir / "out") + "' id");
    ASSERT_TRUE(read) << "node could not read the folders";
    // The partition column is read from the path (the empty value as NULL, as the engines write
    // a missing one), the other columns from the files.
    std::string expected = "[\"id\",\"city\",\"note\"]\n";
    for (const Row& row : rows) {
        expected += "[" + Json(row.id) + "," + (row.city.empty() ? "null" : Json(row.city)) + "," +
                    Json(row.note) + "]\n";
    }
    EXPECT_EQ(*read, expected);

    // Without the partition column in the files, as Spark and Trino want them: the table is the
    // same, the partition column last.
    const Outcome dropped =
        RunCli(dir, {"--repeat-header", "--output-encoding", "utf8", "--by", "city", "--layout",
                     "hive", "--drop-partition-columns", "t.csv", "dropped"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(ReadBytes(dir / "dropped/city=k%3Dv/t_1.csv"), "id,note\r\n03,equals\r\n");
    const auto readDropped = Output("NODE_PATH='" + std::string(PW_DUCKDB_NODE_MODULES) +
                                    "' node '" + PW_DUCKDB_READER + "' '" + (dir / "dropped") +
                                    "' id");
    ASSERT_TRUE(readDropped) << "node could not read the folders";
    expected = "[\"id\",\"note\",\"city\"]\n";
    for (const Row& row : rows) {
        expected += "[" + Json(row.id) + "," + Json(row.note) + "," +
                    (row.city.empty() ? "null" : Json(row.city)) + "]\n";
    }
    EXPECT_EQ(*readDropped, expected);

    // Two partition columns, both with what paths escape, and both left out of the files.
    struct Pair {
        std::string id, country, city;
    };
    const Pair pairs[] = {
        {"01", "DE", "Berlin"},    {"02", "a/b", "k=v"},    {"03", "100%", " two  blanks "},
        {"04", "Österreich", "Wien"}, {"05", "", "東京"},  {"06", "DE", ""},
        {"07", "", ""},            {"08", "DE", "Berlin"}, {"09", "a=b", "c/d%2F"},
    };
    std::string pairsCsv = "id,country,city\n";
    for (const Pair& pair : pairs) {
        pairsCsv += pair.id + ",\"" + pair.country + "\",\"" + pair.city + "\"\n";
    }
    WriteBytes(dir / "pairs.csv", pairsCsv);
    const Outcome two = RunCli(dir, {"--repeat-header", "--output-encoding", "utf8", "--by",
                                     "country,city", "--layout", "hive", "--drop-partition-columns",
                                     "pairs.csv", "two"});
    ASSERT_EQ(two.status, 0) << two.err;
    const auto readTwo = Output("NODE_PATH='" + std::string(PW_DUCKDB_NODE_MODULES) + "' node '" +
                                PW_DUCKDB_READER + "' '" + (dir / "two") + "' id");
    ASSERT_TRUE(readTwo) << "node could not read the folders";
    const auto cell = [](const std::string& value) { return value.empty() ? "null" : Json(value); };
    // DuckDB lists the partition columns by their names.
    expected = "[\"id\",\"city\",\"country\"]\n";
    for (const Pair& pair : pairs) {
        expected += "[" + Json(pair.id) + "," + cell(pair.city) + "," + cell(pair.country) + "]\n";
    }
    EXPECT_EQ(*readTwo, expected);
}

}  // namespace
