// Cutting by several columns: one set of packages per combination of their values (joined names
// that never meet, the columns in the order chosen, by name or number), the columns left out of
// the rows, short rows per column, counts per combination, folders within folders for the rows
// served at once and for those set aside.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/cut/value_packages.h"
#include "engine/cut/value_router.h"
#include "engine/output/value_tuple.h"
#include "engine/run/split_run.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;
using Recorder = test::RecordingObserver;

// Each case below is compared with one expected result under these four settings, so a cut that
// depended on where a buffer happens to end would show. The last, {}, leaves the defaults.
const SplitBuffers kBuffers[] = {{1, 1}, {3, 70}, {64, 7}, {}};

const char kTrips[] =
    "Country;City;Trips\n"
    "DE;Berlin;1\n"
    "FR;\"Paris; Centre\";2\n"  // a quoted delimiter
    "DE;\"Mün\nchen\";3\r\n"    // a quoted line break stays in its row
    "DE;Berlin;4\n"
    "a_b;c;5\n"                  // joined, these two spell one name
    "a;b_c;6\n"
    "de;berlin;7\n";             // and these two, letter case ignored

// Builds jobs with several columns and runs them. The recorder keeps the messages of the latest
// Run, for tests that check warnings after it.
class SplitByColumnsTest : public test::SplitFolderTest {
protected:
    // The columns must not be empty: front() and begin() + 1 need a first element. That one goes
    // to byColumn and the rest, in the same order, to thenByColumns; the order decides how values
    // are joined in the names.
    SplitJob ByColumns(const std::string& input, std::vector<ColumnChoice> columns) {
        SplitJob job = Job(input, 0);
        job.byColumn = columns.front();
        job.thenByColumns.assign(columns.begin() + 1, columns.end());
        return job;
    }
    std::pair<Files, std::string> Run(const SplitJob& job, const SplitBuffers& buffers = {}) {
        // A fresh recorder per run, or warnings of an earlier run would be compared with those of
        // this one.
        recorder = Recorder();
        return RunPackages(job, recorder, buffers);
    }
    Recorder recorder;
};

// Five choices of columns by four buffer settings, twenty runs. Line breaks between rows come out
// as \r\n whichever the input has, while the \n inside the quoted city stays as it is.
TEST_F(SplitByColumnsTest, OnePackagePerCombinationAtEveryBufferSize) {
    struct Case {
        std::vector<ColumnChoice> columns;
        bool drop;
        Files expected;
    };
    // Values are joined with "_", and a line break within one becomes "_" in the name. The
    // combination that comes first keeps the plain name: a_b;c on the fifth data row takes
    // in_a_b_c, so a;b_c on the sixth gets "~" and a hash. In the same way de;berlin yields to
    // DE;Berlin.
    const Files byCountryCity = {
        {"in_DE_Berlin.csv", "Country;City;Trips\r\nDE;Berlin;1\r\nDE;Berlin;4\r\n"},
        {"in_FR_Paris; Centre.csv", "Country;City;Trips\r\nFR;\"Paris; Centre\";2\r\n"},
        {"in_DE_Mün_chen.csv", "Country;City;Trips\r\nDE;\"Mün\nchen\";3\r\n"},
        {"in_a_b_c.csv", "Country;City;Trips\r\na_b;c;5\r\n"},
        {"in_a_b_c~b731b3406546c9b4.csv", "Country;City;Trips\r\na;b_c;6\r\n"},
        {"in_de_berlin~0712fc0abed47ae2.csv", "Country;City;Trips\r\nde;berlin;7\r\n"}};
    // Reversing the columns parts one clash, as c_a_b and b_c_a differ, but the one in letter case
    // stays, with another hash since the values are joined in another order. Leaving the columns
    // out changes the rows and not the names. In the last case Trips differs in each row, so the
    // two DE;Berlin rows part and seven packages come out.
    const Case cases[] = {
        {{{"Country", 0}, {"City", 0}}, false, byCountryCity},
        {{{"", 1}, {"city", 0}}, false, byCountryCity},  // a number and a name
        {{{"City", 0}, {"", 1}}, false,                  // in the order chosen
         {{"in_Berlin_DE.csv", "Country;City;Trips\r\nDE;Berlin;1\r\nDE;Berlin;4\r\n"},
          {"in_Paris; Centre_FR.csv", "Country;City;Trips\r\nFR;\"Paris; Centre\";2\r\n"},
          {"in_Mün_chen_DE.csv", "Country;City;Trips\r\nDE;\"Mün\nchen\";3\r\n"},
          {"in_c_a_b.csv", "Country;City;Trips\r\na_b;c;5\r\n"},
          {"in_b_c_a.csv", "Country;City;Trips\r\na;b_c;6\r\n"},
          {"in_berlin_de~c6dd6bc0434883b6.csv", "Country;City;Trips\r\nde;berlin;7\r\n"}}},
        {{{"", 2}, {"", 1}}, true,  // both left out, the header too
         {{"in_Berlin_DE.csv", "Trips\r\n1\r\n4\r\n"},
          {"in_Paris; Centre_FR.csv", "Trips\r\n2\r\n"},
          {"in_Mün_chen_DE.csv", "Trips\r\n3\r\n"},
          {"in_c_a_b.csv", "Trips\r\n5\r\n"},
          {"in_b_c_a.csv", "Trips\r\n6\r\n"},
          {"in_berlin_de~c6dd6bc0434883b6.csv", "Trips\r\n7\r\n"}}},
        {{{"", 3}, {"", 1}}, true,
         {{"in_1_DE.csv", "City\r\nBerlin\r\n"},
          {"in_2_FR.csv", "City\r\n\"Paris; Centre\"\r\n"},
          {"in_3_DE.csv", "City\r\n\"Mün\nchen\"\r\n"},
          {"in_4_DE.csv", "City\r\nBerlin\r\n"},
          {"in_5_a_b.csv", "City\r\nc\r\n"},
          {"in_6_a.csv", "City\r\nb_c\r\n"},
          {"in_7_de.csv", "City\r\nberlin\r\n"}}},
    };
    for (const Case& c : cases) {
        for (const SplitBuffers& buffers : kBuffers) {
            SplitJob job = ByColumns(kTrips, c.columns);
            // The first row is taken as the header, which choosing by name needs, and is repeated
            // at the top of each package.
            job.firstRowHeader = job.repeatHeader = true;
            job.dropPartitionColumns = c.drop;
            auto [files, error] = Run(job, buffers);
            EXPECT_EQ(error, "no error");
            // The hashed names depend only on the values: the same in every run.
            EXPECT_EQ(files, c.expected) << c.columns[0].name << c.columns[0].number << " "
                                         << buffers.readBlock;
        }
    }
}

TEST_F(SplitByColumnsTest, ShortRowsWarnOncePerColumnAndCountsPerCombination) {
    SplitJob job = ByColumns("a,1,x\nb\n,,\nc,2\nd\n", {{"", 3}, {"", 1}, {"", 2}});
    // With a row limit the names end in the package's number. Each combination here has one row,
    // so each number is 1: the first row gives x, a, 1 and then _1.
    job.rowsPerPackage = 1;
    auto [files, error] = Run(job);
    EXPECT_EQ(error, "no error");
    EXPECT_EQ(files, (Files{{"in_x_a_1_1.csv", "a,1,x\r\n"},
                            {"in_(empty)_b_(empty)_1.csv", "b\r\n"},
                            {"in_(empty)_(empty)_(empty)_1.csv", ",,\r\n"},
                            {"in_(empty)_c_2_1.csv", "c,2\r\n"},
                            {"in_(empty)_d_(empty)_1.csv", "d\r\n"}}));
    const auto shortRow = [](int line, int column) {
        return "Line " + std::to_string(line) + " has fewer fields than column " +
               std::to_string(column) + ": its row and every such row went to the \"(empty)\" "
               "packages";
    };
    EXPECT_EQ(recorder.warnings, (std::vector<std::string>{shortRow(2, 3), shortRow(2, 2)}));

    // The run above made this folder. It has to go first, or the check at the end could not show
    // that counting writes no packages.
    std::filesystem::remove_all(dir / "out");
    job = ByColumns(kTrips, {{"Country", 0}, {"City", 0}});
    job.firstRowHeader = true;
    // In order of first appearance, with the values as read: the line break is kept, and neither
    // joined spelling nor letter case merges two combinations.
    const std::vector<std::pair<std::vector<std::string>, std::int64_t>> expected = {
        {{"DE", "Berlin"}, 2}, {{"FR", "Paris; Centre"}, 1}, {{"DE", "Mün\nchen"}, 1},
        {{"a_b", "c"}, 1},     {{"a", "b_c"}, 1},            {{"de", "berlin"}, 1}};
    // The same with one combination counted in memory, the others set aside.
    SplitBuffers oneInMemory;
    oneInMemory.valuesServed = 1;
    for (const SplitBuffers& buffers : {SplitBuffers{}, oneInMemory}) {
        std::vector<ValueCount> counts;
        CountColumnValues(job, recorder, [&](const ValueCount& count) { counts.push_back(count); },
                          buffers);
        ASSERT_EQ(counts.size(), expected.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(counts[i].values, expected[i].first);
            EXPECT_EQ(counts[i].rows, expected[i].second);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// The same column is found twice by name and by number, by two spellings of its name, and when
// another column stands between the two.
TEST_F(SplitByColumnsTest, RefusesAColumnChosenTwice) {
    for (const std::vector<ColumnChoice>& columns :
         {std::vector<ColumnChoice>{{"Country", 0}, {"", 1}},
          {{"City", 0}, {"CITY", 0}},
          {{"", 2}, {"", 3}, {"", 2}}}) {
        SplitJob job = ByColumns(kTrips, columns);
        job.firstRowHeader = true;
        EXPECT_NE(Run(job).second.find("is chosen twice"), std::string::npos);
        // A second run of the same job: the refusal comes before any package is written.
        EXPECT_TRUE(Run(job).first.empty());
    }
}

// The names the Package Names window shows: of combinations, each value with the ones after it.
TEST_F(SplitByColumnsTest, FirstNamesJoinTheValues) {
    // The values wrap around: the third name starts at C and takes A after it.
    SplitJob job = ByColumns("a,b\n", {{"", 1}, {"", 2}});
    EXPECT_EQ(FirstPackageNames(job, 3, {"A", "B", "C"}),
              (std::vector<std::string>{"in_A_B.csv", "in_B_C.csv", "in_C_A.csv"}));
    // With a row limit the names shown are the successive packages of one combination, A_B, so the
    // number moves on and the values do not. {n:02} pads it to two digits.
    job.rowsPerPackage = 10;
    job.nameTemplate = "{value}-{n:02}{ext}";
    EXPECT_EQ(FirstPackageNames(job, 2, {"A", "B"}),
              (std::vector<std::string>{"A_B-01.csv", "A_B-02.csv"}));
}

// Combinations served at once and set aside (none, some, all) land in the same nested folders,
// through three open files.
TEST_F(SplitByColumnsTest, FoldersWithinFoldersForEveryCombination) {
    std::map<std::string, std::string> expected;
    std::vector<std::pair<std::string, std::string>> rows;  // key, text
    // The 300 rows make 84 combinations: 7 countries with 11 cities each, and 7 with an empty
    // city. Of the limits tried below, 100 therefore serves all of them at once, 5 a few and 0
    // none.
    for (int row = 0; row < 300; ++row) {
        const std::string country = "c" + std::to_string(row % 7);
        // The "/" must not open a folder of its own. Row 1 belongs in Country=c1/City=t%2F1, and
        // row 0, whose city is empty, in Country=c0/City=__HIVE_DEFAULT_PARTITION__.
        const std::string city = row % 5 == 0 ? "" : "t/" + std::to_string(row % 11);
        std::string key;
        // The key is put together value by value in the order of the names given to NameColumns
        // below; the other order would pair countries with City.
        AppendTupleValue(key, country);
        AppendTupleValue(key, city);
        const std::string text = country + "," + city + "," + std::to_string(row);
        rows.emplace_back(key, text);
        const std::string cityFolder =
            city.empty() ? "__HIVE_DEFAULT_PARTITION__" : "t%2F" + std::to_string(row % 11);
        expected["Country=" + country + "/City=" + cityFolder + "/in_1.csv"] += text + "\r\n";
    }
    for (const std::size_t servedAtOnce : {std::size_t{100}, std::size_t{5}, std::size_t{0}}) {
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directory(dir / "out");
        Recorder observer;
        ValuePackageRules rules{dir / "out", {"in"}, ".csv"};
        rules.encoding = Encoding::Utf8NoBOM;
        // Far fewer files than combinations, and a tiny buffer, so packages must be closed and
        // taken up again; rows lost or out of order on the way would show in the texts compared.
        rules.maxOpenFiles = 3;
        rules.bufferBudget = 50;
        rules.inFolders = true;
        // Tells the router that its keys are tuples made by AppendTupleValue, not single values.
        rules.tuples = true;
        ValueRouter router(rules, observer, servedAtOnce);
        router.NameColumns({"Country", "City"});
        for (const auto& [key, text] : rows) router.AddRow(key, text);
        // Rows set aside are still to be written at this point, so the folders are read only after
        // it.
        router.Finish();
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out")) {
            if (entry.is_directory()) continue;
            found[std::filesystem::relative(entry.path(), dir / "out").string()] =
                test::ReadBytes(entry.path());
        }
        EXPECT_EQ(found, expected) << servedAtOnce;
    }
}

}  // namespace
}  // namespace pw::engine
