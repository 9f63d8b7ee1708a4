// What a run on the worker thread leaves for the window: the texts to show and the percentage.

#include "app/split_status_observer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pw::app {
namespace {

TEST(SplitStatusObserver, WhileRunningOnlyTheLatestTextAtTheEndAlsoTheOneBeforeIt) {
    SplitStatusObserver observer{std::stop_token()};
    EXPECT_TRUE(observer.TakeStatuses(false).isEmpty());

    observer.status("Writing a_1.csv...");
    observer.status("Writing a_2.csv...");
    observer.status("Writing a_3.csv...");
    EXPECT_EQ(observer.TakeStatuses(false), QStringList{"Writing a_3.csv..."});
    EXPECT_TRUE(observer.TakeStatuses(false).isEmpty());  // shown once

    observer.status("Writing a_4.csv...");
    observer.status("Completed");
    // The last package is never lost behind the end.
    EXPECT_EQ(observer.TakeStatuses(true), (QStringList{"Writing a_4.csv...", "Completed"}));

    observer.status("Cancelled");  // the one before was shown already
    EXPECT_EQ(observer.TakeStatuses(true), QStringList{"Cancelled"});
}

// The run tells what happened; the window words it.
TEST(SplitStatusObserver, TheRunsEventsBecomeTheStatusTexts) {
    SplitStatusObserver observer{std::stop_token()};
    observer.readingWorkbook();
    EXPECT_EQ(observer.TakeStatuses(false), QStringList{"Reading Excel File..."});
    observer.packageOpened("/out/a_7.csv", 7);
    observer.completed();
    EXPECT_EQ(observer.TakeStatuses(true), (QStringList{"Writing /out/a_7.csv...", "Completed"}));
    observer.cancelled(7);
    EXPECT_EQ(observer.TakeStatuses(true), QStringList{"Cancelled"});
}

TEST(SplitStatusObserver, PercentOfTheInputRead) {
    struct Case {
        std::int64_t read, total;
        int percent;
    };
    const Case cases[] = {
        {0, 1000, 0},     {999, 1000, 99},  {1000, 1000, 99}, {1, 3, 33},
        {0, 0, 0},        {50, -1, -1},     // a stream: no size
        {std::int64_t{1} << 62, (std::int64_t{1} << 62) + 1, 99},  // no overflow
        {std::int64_t{3} << 60, std::int64_t{1} << 62, 75},
    };
    for (const Case& c : cases) {
        SplitStatusObserver observer{std::stop_token()};
        observer.progress(c.read, c.total);
        EXPECT_EQ(observer.Percent(), c.percent) << c.read << " of " << c.total;
    }
    SplitStatusObserver fresh{std::stop_token()};
    EXPECT_EQ(fresh.Percent(), -1);  // nothing read yet: size not known either
}

// A split by column value that sets rows aside writes them after reading: the bar counts that
// writing as work still to do, and reaches its end only with the run's.
TEST(SplitStatusObserver, RowsSetAsideAreWorkUntilWritten) {
    struct Case {
        std::int64_t read, total;
        engine::SetAsideBytes bytes;
        int percent;
    };
    const Case cases[] = {
        {500, 1000, {500, 0, 0}, 50},        // nothing set aside: the share read
        {500, 1000, {500, 500, 0}, 25},      // all set aside: half the work per byte read
        {1000, 1000, {1000, 600, 0}, 62},    // read, none written back yet
        {1000, 1000, {1000, 600, 300}, 81},
        {1000, 1000, {1000, 600, 600}, 99},  // all written back: the run's end says 100
        {1000, 1000, {0, 0, 0}, 99},
    };
    for (const Case& c : cases) {
        SplitStatusObserver observer{std::stop_token()};
        observer.progress(c.read, c.total);
        observer.rowsSetAside(c.bytes);
        EXPECT_EQ(observer.Percent(), c.percent)
            << c.read << " of " << c.total << ", " << c.bytes.taken << " taken, "
            << c.bytes.setAside << " set aside, " << c.bytes.written << " written";
    }

    // More rows set aside as more is read lower the share; the bar stays where it was. A second
    // pass over the input from its start starts the bar again.
    SplitStatusObserver observer{std::stop_token()};
    observer.progress(500, 1000);
    observer.rowsSetAside({500, 0, 0});
    EXPECT_EQ(observer.Percent(), 50);
    observer.progress(600, 1000);
    observer.rowsSetAside({600, 400, 0});
    EXPECT_EQ(observer.Percent(), 50);
    observer.progress(100, 1000);
    EXPECT_EQ(observer.Percent(), 10);
}

}  // namespace
}  // namespace pw::app
