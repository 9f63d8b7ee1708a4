// Packages written side by side by ranges of a file's rows: the same packages, names, events,
// warnings and errors as the run that reads the rows in order; after a failure or a stop, what
// that run leaves at the same row (every package before whole, that one cut back to whole rows,
// none after it).

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/job/run_texts.h"
#include "engine/output/package_workers.h"
#include "engine/run/split_run.h"
#include "platform/file.h"
#include "support/error_text.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"
#include "support/thread_shortage.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;

// Everything a run tells, in order, as text.
class EventLog : public SplitObserver {
public:
    void packageOpened(const std::string& path, std::int64_t number) override {
        events.push_back("opened " + path + " " + std::to_string(number));
        if (number == stopAtPackage) stop.request_stop();
    }
    void warning(const RunWarning& warning) override {
        events.push_back("warning " + WarningText(warning));
    }
    std::stop_token stopToken() override { return stop.get_token(); }
    void completed() override { events.push_back("completed"); }
    void cancelled(std::int64_t packages) override {
        events.push_back("cancelled " + std::to_string(packages));
    }
    std::vector<std::string> events;
    std::stop_source stop;
    std::int64_t stopAtPackage = 0;  // the stop is asked for once that package has opened
};

struct Outcome {
    Files packages;
    std::vector<std::string> events;
    std::string error;
    std::int64_t packagesWritten = -1;
    std::int64_t linesRead = -1;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << outcome.error << "; " << outcome.packagesWritten << " packages, " << outcome.linesRead
        << " lines:";
    for (const std::string& event : outcome.events) out << "\n  " << event;
    for (const auto& [name, bytes] : outcome.packages) out << "\n  " << name << " " << bytes.size();
    return out;
}

std::string Utf16LE(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

// Rows "<n>,<text>" for n in [from, to], LF-ended.
std::string Rows(int from, int to, const std::string& text = "v") {
    std::string rows;
    for (int i = from; i <= to; ++i) rows += std::to_string(i) + "," + text + "\n";
    return rows;
}

class RangeRunTest : public test::SplitFolderTest {
protected:
    Outcome Run(SplitJob job, int jobs, const SplitBuffers& buffers,
                std::int64_t stopAtPackage = 0) {
        std::filesystem::remove_all(dir / "out");
        job.jobs = jobs;
        EventLog log;
        log.stopAtPackage = stopAtPackage;
        Outcome outcome;
        outcome.error = test::ErrorText<SplitError>([&] {
            const SplitSummary summary = RunSplit(job, log, buffers);
            outcome.packagesWritten = summary.packagesWritten;
            outcome.linesRead = summary.linesRead;
        });
        outcome.events = log.events;
        outcome.packages = Packages();
        return outcome;
    }
};

// Tiny buffers cut every row into pieces and every write into several; the default ones hold
// these rows whole.
const SplitBuffers kBuffers[] = {{3, 5}, {}};

TEST_F(RangeRunTest, WritesWhatTheRunInOrderWrites) {
    struct Input {
        const char* name;
        std::string bytes;
        std::function<void(SplitJob&)> set = [](SplitJob&) {};
    };
    const std::string breaks = "h,x\n" + Rows(1, 5) + "6,v\r\n7,v\r8,v\r\n" + Rows(9, 22) + "23,v";
    const std::string records = "h,x\n" + Rows(1, 4) + "5,\"a\nb\"\n6,\"x\"\"\ny\"\n" +
                                Rows(7, 12) + "\"13\r\n\",v\n" + Rows(14, 20);
    const std::vector<Input> inputs = {
        {"breaks of every kind, no final one", breaks},
        {"records whose quotes hold breaks", records, [](SplitJob& job) { job.records = true; }},
        {"records ending in a quote left open", records + "21,\"open\n22,v\n",
         [](SplitJob& job) { job.records = true; }},
        // A row at a package's start that begins with the bytes of a byte-order mark keeps them.
        {"UTF-8 rows beginning with a mark's bytes",
         "h,x\n" + Rows(1, 2) + "\xEF\xBB\xBF" "3,v\n" + Rows(4, 5) + "\xEF\xBB\xBF" "6,v\n" +
             Rows(7, 14)},
        {"UTF-16 LE with its mark and an odd last byte", Utf16LE("h,x\n" + Rows(1, 17)) + "z"},
        {"not UTF-8 (automatic detection reads ANSI)",
         "h,x\n" + Rows(1, 8) + "9,caf\xE9\n" + Rows(10, 18)},
        {"strict UTF-8 that is not", "h,x\n" + Rows(1, 8) + "9,caf\xE9\n" + Rows(10, 18),
         [](SplitJob& job) { job.inputEncoding = InputChoice::Utf8; }},
        {"a row above the size limit", "h,x\n" + Rows(1, 5) + "6," + std::string(60, 'y') +
                                           "\r\n" + Rows(7, 20)},
        {"characters the code page has not",
         "h,x\n" + Rows(1, 5) + Rows(6, 7, "\xE6\xBC\xA2") + Rows(8, 12) + Rows(13, 13, "\xE2\x82\xAC"),
         [](SplitJob& job) { job.outputEncoding = OutputChoice::Ansi; }},
    };
    struct Variant {
        const char* name;
        std::function<void(SplitJob&)> set;
    };
    const std::vector<Variant> variants = {
        {"-n 3", [](SplitJob&) {}},
        {"-n 3 header", [](SplitJob& job) { job.firstRowHeader = true; }},
        {"-n 4 repeated header",
         [](SplitJob& job) {
             job.rowsPerPackage = 4;
             job.firstRowHeader = job.repeatHeader = true;
         }},
        {"4 equal parts, repeated header",
         [](SplitJob& job) {
             job.parts = 4;
             job.firstRowHeader = job.repeatHeader = true;
         }},
        {"UTF-16 packages",
         [](SplitJob& job) {
             if (job.outputEncoding != OutputChoice::Ansi) job.outputEncoding = OutputChoice::Utf16LEBom;
         }},
        {"gzip", [](SplitJob& job) { job.compression = Compression::Gzip; }},
        {"--max-bytes 24",
         [](SplitJob& job) {
             job.rowsPerPackage = 0;
             job.maxPackageBytes = 24;
         }},
        {"-n 3, --max-bytes 20, repeated header",
         [](SplitJob& job) {
             job.maxPackageBytes = 20;
             job.firstRowHeader = job.repeatHeader = true;
         }},
        {"--max-bytes 30, header, byte-order marks",
         [](SplitJob& job) {
             job.rowsPerPackage = 0;
             job.maxPackageBytes = 30;
             job.firstRowHeader = true;
             job.outputEncoding = OutputChoice::Utf8Bom;
         }},
    };
    for (const Input& input : inputs) {
        for (const Variant& variant : variants) {
            SplitJob job = Job(input.bytes, 3);
            job.ansiCodePage = 1252;
            input.set(job);
            variant.set(job);
            for (const SplitBuffers& buffers : kBuffers) {
                SCOPED_TRACE(std::string(input.name) + ", " + variant.name + ", block " +
                             std::to_string(buffers.readBlock));
                const Outcome inOrder = Run(job, 1, buffers);
                ASSERT_GE(inOrder.packages.size(), 2u) << inOrder;
                EXPECT_EQ(Run(job, 7, buffers), inOrder);
            }
        }
    }
}

// Fails the writes to one package's file from its n-th on, whichever thread makes them.
class FailingPackage {
public:
    FailingPackage(std::string name, int failFrom) : scoped_(Calls()) {
        const std::lock_guard lock(mutex());
        state() = State{std::move(name), failFrom, {}, 0};
    }
    ~FailingPackage() {
        const std::lock_guard lock(mutex());
        state() = State{};
    }

private:
    struct State {
        std::string name;
        int failFrom = 0;
        std::set<int> fds;
        int writes = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int Open(const char* path, int flags, mode_t mode) {
        const int fd = platform::SystemFileCalls().open(path, flags, mode);
        const std::lock_guard lock(mutex());
        if (fd >= 0 && std::filesystem::path(path).filename() == state().name) {
            state().fds.insert(fd);
        }
        return fd;
    }
    static ssize_t Write(int fd, const void* data, size_t size) {
        {
            const std::lock_guard lock(mutex());
            if (state().fds.count(fd) != 0 && ++state().writes >= state().failFrom) {
                return errno = ENOSPC, -1;
            }
        }
        return platform::SystemFileCalls().write(fd, data, size);
    }
    static int Close(int fd) {
        {
            const std::lock_guard lock(mutex());
            state().fds.erase(fd);
        }
        return platform::SystemFileCalls().close(fd);
    }
    static platform::FileCalls Calls() {
        platform::FileCalls calls = platform::SystemFileCalls();
        calls.open = &Open;
        calls.write = &Write;
        calls.close = &Close;
        return calls;
    }
    platform::ScopedFileCalls scoped_;
};

// A package whose writing fails: the packages before it whole, it cut back to its whole rows
// (or gone), none after it, the run's error; as in order, also when the ones after it were
// written first.
TEST_F(RangeRunTest, AFailedPackageEndsTheRunAsInOrder) {
    SplitJob job = Job("h,x\n" + Rows(1, 60, "0123456789"), 6);
    job.firstRowHeader = job.repeatHeader = true;
    const SplitBuffers buffers{16, 40};
    for (const int failFrom : {1, 2}) {
        for (const char* name : {"in_1.csv", "in_4.csv", "in_10.csv"}) {
            SCOPED_TRACE(std::string(name) + " from write " + std::to_string(failFrom));
            Outcome inOrder;
            {
                const FailingPackage failing(name, failFrom);
                inOrder = Run(job, 1, buffers);
            }
            ASSERT_NE(inOrder.error, "no error");
            const FailingPackage failing(name, failFrom);
            EXPECT_EQ(Run(job, 7, buffers), inOrder);
        }
    }
}

// A stop: the packages kept are the first ones of the whole run, each whole but the last, which
// holds whole rows from its start; none after it, and the run says how many stay.
TEST_F(RangeRunTest, AStopKeepsAWholeRowPrefixOfThePackages) {
    SplitJob job = Job("h,x\n" + Rows(1, 400, "0123456789"), 10);
    job.firstRowHeader = job.repeatHeader = true;
    const SplitBuffers buffers{16, 40};
    const Outcome whole = Run(job, 1, buffers);
    ASSERT_EQ(whole.packages.size(), 40u);
    for (const std::int64_t stopAt : {1, 5, 39}) {
        SCOPED_TRACE("stopped once package " + std::to_string(stopAt) + " opened");
        const Outcome stopped = Run(job, 7, buffers, stopAt);
        ASSERT_EQ(stopped.error, "no error");
        const auto kept = static_cast<std::int64_t>(stopped.packages.size());
        EXPECT_GE(kept, stopAt);
        EXPECT_EQ(stopped.packagesWritten, kept);
        ASSERT_FALSE(stopped.events.empty());
        // A stop that comes once the last row is written leaves a run that completed.
        if (kept == 40 && stopped.events.back() == "completed") {
            EXPECT_EQ(stopped, whole);
            continue;
        }
        EXPECT_EQ(stopped.events.back(), "cancelled " + std::to_string(kept));
        std::int64_t number = 0;
        for (const auto& [name, bytes] : whole.packages) {
            (void)name;
            ++number;
            const std::string path = "in_" + std::to_string(number) + ".csv";
            if (number > kept) {
                EXPECT_EQ(stopped.packages.count(path), 0u) << path;
                continue;
            }
            const std::string& full = whole.packages.at(path);
            const std::string& got = stopped.packages.at(path);
            if (number < kept) {
                EXPECT_EQ(got, full) << path;
            } else {
                EXPECT_TRUE(full.starts_with(got) && got.ends_with("\r\n") && got.size() > 6)
                    << path << ": " << got;
            }
            EXPECT_EQ(stopped.events[static_cast<std::size_t>(number - 1)],
                      whole.events[static_cast<std::size_t>(number - 1)]);
        }
    }
}

// The workers hand their packages back in the order they were handed in, whatever order they
// end in; a stop once one has failed reaches those still pending; a failure comes back with its
// package.
TEST(PackageWorkersTest, PackagesComeBackInOrder) {
    struct Work final : PackageWork {
        Work(int number, std::shared_future<void> wait, std::promise<void>* ended)
            : number(number), wait(std::move(wait)), ended(ended) {}
        void Write(const PackageStop& stop) override {
            if (wait.valid()) wait.wait();
            stopped = stop.requested();
            if (ended) ended->set_value();
            if (number == 3) throw SplitError("package 3 failed");
        }
        int number;
        std::shared_future<void> wait;
        std::promise<void>* ended;
        bool stopped = false;
    };
    std::promise<void> secondEnded, release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> back;
    {
        PackageWorkers workers(3, {});
        // The first waits until the second has ended: the second is done first.
        workers.Add(std::make_unique<Work>(1, secondEnded.get_future().share(), nullptr));
        workers.Add(std::make_unique<Work>(2, std::shared_future<void>(), &secondEnded));
        workers.Add(std::make_unique<Work>(3, std::shared_future<void>(), nullptr));
        workers.Add(std::make_unique<Work>(4, released, nullptr));
        workers.Add(std::make_unique<Work>(5, released, nullptr));
        while (back.size() < 3) {
            std::optional<PackageWorkers::Done> done = workers.Next();
            if (!done) continue;
            const auto& work = static_cast<const Work&>(*done->work);
            back.push_back(std::to_string(work.number) +
                           (done->failure ? " failed" : "") + (work.stopped ? " stopped" : ""));
            if (done->failure) workers.StopAll();
        }
        release.set_value();
        while (workers.pending() != 0) {
            if (std::optional<PackageWorkers::Done> done = workers.Next()) {
                const auto& work = static_cast<const Work&>(*done->work);
                back.push_back(std::to_string(work.number) + (work.stopped ? " stopped" : ""));
            }
        }
    }
    EXPECT_EQ(back, (std::vector<std::string>{"1", "2", "3 failed", "4 stopped", "5 stopped"}));
}

// Where fewer threads can be had than asked for, those that started do every package, in
// order; where none can, the workers say so at once (and nothing waits for threads never made).
TEST(PackageWorkersTest, WorkOnTheThreadsThatCanBeHad) {
    struct Work final : PackageWork {
        explicit Work(int number) : number(number) {}
        void Write(const PackageStop&) override {}
        int number;
    };
    for (const int threads : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << threads << " of 3 threads");
        const test::ThreadShortage shortage(threads);
        if (threads == 0) {
            EXPECT_THROW(PackageWorkers(3, {}), std::system_error);
            continue;
        }
        PackageWorkers workers(3, {});
        for (int number = 1; number <= 5; ++number) workers.Add(std::make_unique<Work>(number));
        std::vector<int> back;
        while (workers.pending() != 0) {
            if (std::optional<PackageWorkers::Done> done = workers.Next()) {
                EXPECT_FALSE(done->failure);
                back.push_back(static_cast<const Work&>(*done->work).number);
            }
        }
        EXPECT_EQ(back, (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

}  // namespace
}  // namespace pw::engine
