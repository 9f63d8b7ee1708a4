// Failures injected into every file call a run makes: whatever call fails, the run reports it and
// the packages hold whole input rows in order, none without a row, every row that had reached
// its package whole when the call failed still there.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/run/split_run.h"
#include "platform/file.h"
#include "support/error_text.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

enum class Call { Open, Write, Pread, Ftruncate, Close };
const char* const kCallNames[] = {"open", "write", "pread", "ftruncate", "close"};

// Counts the file calls of each kind and fails the n-th of one kind, the way the system reports
// such a failure; onFault runs first, with the files as they are at that moment.
class FaultyCalls {
public:
    FaultyCalls(Call kind, int failAt, std::function<void()> onFault)
        : scoped_(Calls()) {
        State& s = state();
        s = State{};
        s.kind = kind;
        s.failAt = failAt;
        s.onFault = std::move(onFault);
    }
    ~FaultyCalls() { state() = State{}; }

    int count(Call kind) const { return state().counts[static_cast<int>(kind)]; }
    // True when the failed call was the close of a descriptor opened for writing.
    bool failedCloseOfWrittenFile() const { return state().failedWrittenClose; }

private:
    struct State {
        Call kind = Call::Open;
        int failAt = 0;
        std::function<void()> onFault;
        int counts[5] = {};
        std::set<int> writtenFds;
        bool failedWrittenClose = false;
    };
    static State& state() {
        static State s;
        return s;
    }
    // True when this call is to fail.
    static bool Fails(Call kind) {
        State& s = state();
        if (++s.counts[static_cast<int>(kind)] != s.failAt || s.kind != kind) return false;
        if (s.onFault) s.onFault();
        return true;
    }
    static int Open(const char* path, int flags, mode_t mode) {
        if (Fails(Call::Open)) return errno = EMFILE, -1;
        const int fd = platform::SystemFileCalls().open(path, flags, mode);
        if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) state().writtenFds.insert(fd);
        return fd;
    }
    static ssize_t Write(int fd, const void* data, size_t size) {
        if (Fails(Call::Write)) return errno = ENOSPC, -1;
        return platform::SystemFileCalls().write(fd, data, size);
    }
    static ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) {
        if (Fails(Call::Pread)) return errno = EIO, -1;
        return platform::SystemFileCalls().pread(fd, buffer, size, offset);
    }
    static int Ftruncate(int fd, off_t length) {
        if (Fails(Call::Ftruncate)) return errno = EIO, -1;
        return platform::SystemFileCalls().ftruncate(fd, length);
    }
    static int Close(int fd) {
        const bool written = state().writtenFds.erase(fd) != 0;
        const bool fails = Fails(Call::Close);
        platform::SystemFileCalls().close(fd);  // the descriptor is gone either way
        if (!fails) return 0;
        state().failedWrittenClose = written;
        return errno = EIO, -1;
    }
    static platform::FileCalls Calls() {
        platform::FileCalls calls = platform::SystemFileCalls();
        calls.open = &Open;
        calls.write = &Write;
        calls.pread = &Pread;
        calls.ftruncate = &Ftruncate;
        calls.close = &Close;
        return calls;
    }

    platform::ScopedFileCalls scoped_;
};

struct RunCase {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // the data rows as a package holds them
    std::string start;              // what opens every package: mark and repeated header
    std::int64_t rowsPerPackage;
    std::int64_t maxBytes;
    bool records;
    bool repeatHeader;
};

// Rows of 10 to 40 bytes: packages of a few rows take several writes of the smallest buffer.
std::vector<std::string> DataRows(int count) {
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back("row " + std::to_string(i) + "," + std::string(5 + (i * 7) % 31, 'a' + i % 26));
    }
    return rows;
}

RunCase LineRun(const char* name, std::vector<std::string> rows, std::int64_t perPackage,
                std::int64_t maxBytes, const std::string& header) {
    RunCase c{name, header.empty() ? "" : header + "\n", {}, "\xEF\xBB\xBF", perPackage,
              maxBytes, false, !header.empty()};
    if (!header.empty()) c.start += header + "\r\n";
    for (const std::string& row : rows) {
        c.input += row + "\n";
        c.rows.push_back(row + "\r\n");
    }
    return c;
}

std::vector<RunCase> Runs() {
    std::vector<RunCase> runs;
    runs.push_back(LineRun("rows", DataRows(14), 4, 0, ""));
    std::vector<std::string> sized = DataRows(14);
    sized[6] = std::string(150, 'L');  // larger than the limit: a package of its own
    runs.push_back(LineRun("size", sized, 0, 100, ""));
    runs.push_back(LineRun("repeated header", DataRows(14), 3, 0, "id,name,long header text"));
    RunCase records{"records", "", {}, "\xEF\xBB\xBF", 3, 0, true, false};
    for (const std::string& row : DataRows(12)) {
        const std::string record = row + ",\"quoted\r\nbreak " + row.substr(0, 6) + "\"";
        records.input += record + "\n";
        records.rows.push_back(record + "\r\n");
    }
    runs.push_back(records);
    return runs;
}

class Quiet final : public StatusLineObserver {
public:
    void status(const std::string&) override {}
};

class SplitFaultsTest : public test::SplitFolderTest {
protected:
    SplitJob JobFor(const RunCase& c) {
        SplitJob job = Job(c.input, c.rowsPerPackage);
        job.outputEncoding = OutputChoice::Utf8Bom;
        job.maxPackageBytes = c.maxBytes;
        job.records = c.records;
        job.firstRowHeader = job.repeatHeader = c.repeatHeader;
        // The calls are counted, and the n-th failed, in the order a run reading in order makes
        // them; packages written side by side meet their failures in RangeRunTest and
        // SplitSideBySideTest.
        job.jobs = 1;
        return job;
    }

    struct Rows {
        std::size_t count = 0;  // whole rows, in input order from the first package
        std::string fault;      // what is wrong with the packages, if anything
    };
    // What the packages hold, against the fault-free run's packages (reference): each the same
    // package or, the last one only, a part of it that ends after a whole row.
    Rows Read(const RunCase& c, const test::PackageFiles& reference) const {
        const test::PackageFiles now = Packages();
        Rows rows;
        std::size_t number = 1;
        for (;; ++number) {
            const std::string name = "in_" + std::to_string(number) + ".csv";
            const auto found = now.find(name);
            if (found == now.end()) break;
            const auto expected = reference.find(name);
            const std::string& bytes = found->second;
            if (expected == reference.end() || !expected->second.starts_with(bytes)) {
                rows.fault = name + " is not the run's package or a part of it";
                return rows;
            }
            if (bytes.size() < c.start.size()) {
                rows.fault = name + " lacks its start";
                return rows;
            }
            std::size_t at = c.start.size();
            const std::size_t first = rows.count;
            while (rows.count < c.rows.size() &&
                   bytes.compare(at, c.rows[rows.count].size(), c.rows[rows.count]) == 0) {
                at += c.rows[rows.count++].size();
            }
            if (at != bytes.size()) rows.fault = name + " ends in part of a row";
            if (rows.count == first) rows.fault = name + " holds no row";
            if (!rows.fault.empty()) return rows;
            if (bytes != expected->second) {
                ++number;
                break;  // a cut package is the last one
            }
        }
        if (now.size() != number - 1) rows.fault = "packages after the cut one";
        return rows;
    }
};

TEST_F(SplitFaultsTest, EveryFailedFileCallLeavesWholeRowsInOrder) {
    const SplitBuffers buffers[] = {{3, 7}, {16, 100}, {}};
    const Call calls[] = {Call::Open, Call::Write, Call::Pread, Call::Ftruncate, Call::Close};
    for (const RunCase& c : Runs()) {
        for (const SplitBuffers& buffer : buffers) {
            const SplitJob job = JobFor(c);
            Quiet quiet;
            std::filesystem::remove_all(dir / "out");
            int totals[5] = {};
            {
                const FaultyCalls counting(Call::Open, 0, {});
                RunSplit(job, quiet, buffer);
                for (Call call : calls) totals[static_cast<int>(call)] = counting.count(call);
            }
            const test::PackageFiles reference = Packages();
            const Rows all = Read(c, reference);
            ASSERT_EQ(all.fault, "") << c.name;
            ASSERT_EQ(all.count, c.rows.size()) << c.name;

            for (Call call : calls) {
                for (int n = 1; n <= totals[static_cast<int>(call)]; ++n) {
                    const std::string context = std::string(c.name) + ", block " +
                                                std::to_string(buffer.readBlock) + ", " +
                                                kCallNames[static_cast<int>(call)] + " " +
                                                std::to_string(n);
                    std::filesystem::remove_all(dir / "out");
                    std::size_t rowsAtFault = 0;
                    std::string error;
                    bool closeOfWrittenFile = false;
                    {
                        // A package being written may end in part of a row at that moment.
                        const FaultyCalls faulty(call, n,
                                                 [&] { rowsAtFault = Read(c, reference).count; });
                        error = test::ErrorText<SplitError>([&] { RunSplit(job, quiet, buffer); });
                        closeOfWrittenFile = faulty.failedCloseOfWrittenFile();
                    }
                    const Rows after = Read(c, reference);
                    EXPECT_EQ(after.fault, "") << context;
                    EXPECT_GE(after.count, rowsAtFault) << context << ": rows lost";
                    if (call == Call::Close && !closeOfWrittenFile) {
                        // A file only read loses nothing when its close fails.
                        EXPECT_EQ(error, "no error") << context;
                        EXPECT_EQ(after.count, c.rows.size()) << context;
                    } else {
                        EXPECT_NE(error, "no error") << context;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace pw::engine
