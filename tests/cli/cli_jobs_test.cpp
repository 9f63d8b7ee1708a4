// parcelwright-split --jobs: the packages a run on several threads leaves are those of a run on
// one, for every kind of input and every way of cutting and writing: names, bytes, standard
// output and error, exit status; also when a write fails and when the run is interrupted.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/compressed.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::RunCliWith;
using pw::test::TempDir;
using pw::test::WriteBytes;

// A header, then rows of three columns; the second takes three values, for --by.
std::string Plain(int rows, const std::string& lastBreak = "\n") {
    std::string text = "id,group,note\n";
    const char* groups[] = {"red", "green", "blue"};
    for (int i = 1; i <= rows; ++i) {
        text += std::to_string(i) + "," + groups[i % 3] + "," +
                std::string(static_cast<std::size_t>(i % 5 * 7 + 1), 'a' + i % 26) +
                (i == rows ? lastBreak : "\n");
    }
    return text;
}

// Records with quoted line breaks, doubled quotes and CR LF ends; no break after the last.
std::string Records() {
    std::string text = "id,group,note\r\n";
    for (int i = 1; i <= 25; ++i) {
        text += std::to_string(i) + "," + (i % 2 ? "odd" : "even") + "," +
                (i % 4 == 0 ? "\"two\nlines, \"\"quoted\"\"\"" : "plain " + std::to_string(i)) +
                (i == 25 ? "" : "\r\n");
    }
    return text;
}

// Latin-1 text as UTF-16 LE with its mark.
std::string Utf16LE(const std::string& latin1) {
    std::string out = "\xFF\xFE";
    for (const char c : latin1) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct Input {
    const char* name;
    std::string bytes;
    const char* file;  // "-": handed through a pipe on standard input
};

std::vector<Input> Inputs() {
    std::string ansi = Plain(30);
    ansi.replace(ansi.find("3,"), 2, "3,caf\xE9 ");  // not UTF-8, far from the end
    return {
        {"plain", Plain(30), "in.csv"},
        {"no final break", Plain(23, ""), "in.csv"},
        {"records", Records(), "in.csv"},
        {"UTF-16 LE", Utf16LE(Plain(20) + "21,caf\xE9,x\n"), "in.csv"},
        {"ANSI found by detection", ansi, "in.csv"},
        {"header only", "id,group,note\n", "in.csv"},
        {"empty", "", "in.csv"},
        {"gzip", pw::test::Gzip(Plain(30)), "in.csv.gz"},
        {"zstd", pw::test::Zstd(Records()), "in.csv.zst"},
        // 0x83 0x7C is one character in code page 932: its second byte is no delimiter.
        {"double-byte code page", Repeated("a|\x83\x7C\"x\ny\"\nb|c\r\n", 12), "in.csv"},
        {"pipe", Plain(30), "-"},
        {"records through a pipe", Records(), "-"},
    };
}

const std::vector<std::vector<std::string>> kOptions = {
    {"-n", "3"},
    {"--repeat-header", "-n", "4"},
    {"--max-bytes", "120", "--header"},
    {"--parts", "4", "--repeat-header"},
    {"--records", "-n", "2", "--repeat-header"},
    {"--output-encoding", "utf16lebom", "-n", "5", "--repeat-header"},
    {"--output-encoding", "ansi", "--codepage", "1252", "-n", "5"},
    {"--compress", "gzip", "-n", "6"},
    {"--compress", "zstd:5", "--max-bytes", "150", "--records"},
    {"--compress", "zstd", "-n", "6", "--repeat-header"},
    {"--format", "xlsx", "-n", "7", "--header"},
    {"--by", "group", "--repeat-header", "-n", "3"},
    {"--by", "2", "--layout", "hive", "--header"},
    {"--filter", "mkdir -p out; cat > \"$FILE\"", "--filter-jobs", "3", "-n", "5"},
    {"--name-template", "{name}-{n:03}{ext}", "--pad", "2", "-n", "4"},
    {"--records", "--delimiter", "|", "--input-encoding", "ansi", "--codepage", "932", "-n", "2"},
};

// What a run left: its outcome and every file under out/ (a workbook as its entries but the one
// that holds the time it was written).
struct Snapshot {
    Outcome outcome;
    std::map<std::string, std::string> files;
};

Snapshot Take(const TempDir& dir, Outcome outcome) {
    Snapshot snapshot{std::move(outcome), {}};
    const std::string out = dir / "out";
    if (!std::filesystem::exists(out)) return snapshot;
    bool workbooks = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        workbooks = workbooks || entry.path().extension() == ".xlsx";
    }
    if (workbooks) {
        pw::platform::RunChildProcess(
            {"python3", "-c",
             "import pathlib, sys, zipfile\n"
             "for book in pathlib.Path(sys.argv[1]).rglob('*.xlsx'):\n"
             "    with zipfile.ZipFile(book) as z:\n"
             "        parts = [n.encode() + b'\\n' + z.read(n) for n in sorted(z.namelist())\n"
             "                 if n != 'docProps/core.xml']\n"
             "    book.write_bytes(b'\\n'.join(parts))\n",
             out},
            std::chrono::minutes(1));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        const std::string name = std::filesystem::relative(entry.path(), out).string();
        snapshot.files[name] = entry.is_directory() ? "<folder>" : ReadBytes(entry.path());
    }
    return snapshot;
}

void ExpectSame(const Snapshot& one, const Snapshot& seven) {
    EXPECT_EQ(seven.outcome.status, one.outcome.status);
    EXPECT_EQ(seven.outcome.out, one.outcome.out);
    EXPECT_EQ(seven.outcome.err, one.outcome.err);
    std::vector<std::string> oneNames, sevenNames;
    for (const auto& [name, bytes] : one.files) oneNames.push_back(name);
    for (const auto& [name, bytes] : seven.files) sevenNames.push_back(name);
    ASSERT_EQ(sevenNames, oneNames);
    for (const auto& [name, bytes] : one.files) {
        EXPECT_TRUE(seven.files.at(name) == bytes) << name << " differs";
    }
}

std::vector<std::string> Args(const std::string& jobs, const std::vector<std::string>& options,
                              const std::string& input) {
    std::vector<std::string> args{"--jobs", jobs};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    args.push_back("out");
    return args;
}

TEST(CliJobsTest, SevenJobsWriteWhatOneWrites) {
    for (const Input& input : Inputs()) {
        TempDir dir;
        if (std::string(input.file) != "-") WriteBytes(dir / input.file, input.bytes);
        const std::optional<std::string> piped =
            std::string(input.file) == "-" ? std::optional<std::string>(input.bytes)
                                           : std::nullopt;
        for (const auto& options : kOptions) {
            SCOPED_TRACE(std::string(input.name) + ": " + options[0] + " " + options[1]);
            std::filesystem::remove_all(dir / "out");
            const Snapshot one = Take(dir, RunCli(dir, Args("1", options, input.file), {}, piped));
            std::filesystem::remove_all(dir / "out");
            const Snapshot seven =
                Take(dir, RunCli(dir, Args("7", options, input.file), {}, piped));
            ExpectSame(one, seven);
        }
    }
}

// Names taken already (a folder where a package would go) move the numbering on alike.
TEST(CliJobsTest, NamesTakenAlreadyAreSkippedAlike) {
    TempDir dir;
    WriteBytes(dir / "in.csv", Plain(30));
    const auto run = [&](const std::string& jobs) {
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out/in_3.csv");
        WriteBytes(dir / "out/in_5.csv", "mine");
        return Take(dir, RunCli(dir, Args(jobs, {"-n", "4"}, "in.csv")));
    };
    const Snapshot one = run("1");
    EXPECT_EQ(one.outcome.status, 0) << one.outcome.err;
    EXPECT_EQ(one.files.at("in_5.csv"), "mine");
    ExpectSame(one, run("7"));
}

// A package that grows past the largest file the process may write fails the run there: the
// packages before it whole, that one cut back to whole rows, none after it.
TEST(CliJobsTest, AFailedWriteLeavesWhatOneJobLeaves) {
    // A row that no compression brings under the limit.
    std::string noise;
    for (unsigned x = 1; noise.size() < 6000; x = x * 1103515245u + 12345u) {
        noise += static_cast<char>('0' + (x >> 16) % 75);
    }
    std::string text = Plain(40);
    text.insert(text.find("\n17,") + 1, "16b,long," + noise + "\n");
    const std::vector<std::vector<std::string>> cases = {
        {"-n", "4"},
        {"--max-bytes", "400", "--repeat-header"},
        {"--compress", "gzip:9", "-n", "4"},
    };
    const auto limited = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    for (const char* file : {"in.csv", "-"}) {
        for (const auto& options : cases) {
            SCOPED_TRACE(std::string(file) + ": " + options[0]);
            TempDir dir;
            WriteBytes(dir / "in.csv", text);
            const std::optional<std::string> piped =
                std::string(file) == "-" ? std::optional<std::string>(text) : std::nullopt;
            const auto run = [&](const std::string& jobs) {
                std::filesystem::remove_all(dir / "out");
                return Take(dir, RunCliWith(dir, Args(jobs, options, file), {}, piped, limited));
            };
            const Snapshot one = run("1");
            EXPECT_EQ(one.outcome.status, 1) << one.outcome.err;
            ExpectSame(one, run("7"));
        }
    }
}

// Each thread of a process: its state and how often it has run.
std::map<std::string, std::string> Threads(pid_t pid) {
    std::map<std::string, std::string> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)),
                         std::istreambuf_iterator<char>());
        const std::size_t end = stat.rfind(')');
        const char state = end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
        std::ifstream statusFile(task.path() / "status");
        std::string line, switches;
        while (std::getline(statusFile, line)) {
            if (line.find("ctxt_switches") != std::string::npos) switches += line;
        }
        threads[task.path().filename().string()] = std::string(1, state) + switches;
    }
    return threads;
}

// True once every thread of the process sleeps and none ran between two looks at them all:
// nothing is left for it to do but wait for its input.
bool AllAsleep(pid_t pid) {
    const auto first = Threads(pid);
    if (first.empty()) return false;
    for (const auto& [id, state] : first) {
        if (state[0] != 'S') return false;
    }
    return Threads(pid) == first;
}

struct Interrupted {
    Snapshot snapshot;
    bool settled = false;
};

// Runs with standard input a pipe that gets `written`, then stays open; interrupts the run once
// it has taken all of it and waits for more.
Interrupted InterruptWhileWaiting(const TempDir& dir, const std::vector<std::string>& args,
                                  const std::string& written) {
    int feed[2] = {-1, -1};
    if (::pipe(feed) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(feed[0], 0);
        ::close(feed[0]);
        ::close(feed[1]);
        const int out = ::open((dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(PW_CLI_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PW_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(feed[0]);
    Interrupted result;
    if (::write(feed[1], written.data(), written.size()) ==
        static_cast<ssize_t>(written.size())) {
        // Not a time limit on the run: a guard against waiting for ever on a fault.
        for (int i = 0; i < 3000 && !result.settled; ++i) {
            int pending = -1;
            result.settled = ::ioctl(feed[1], FIONREAD, &pending) == 0 && pending == 0 &&
                             std::filesystem::exists(dir / "out") && AllAsleep(pid);
            if (!result.settled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::kill(pid, SIGINT);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(feed[1]);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.settled = false;
    }
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadBytes(dir / ".stdout");
    outcome.err = ReadBytes(dir / ".stderr");
    result.snapshot = Take(dir, outcome);
    return result;
}

// Ctrl-C while the input keeps the run waiting leaves what one job leaves.
TEST(CliJobsTest, AnInterruptLeavesWhatOneJobLeaves) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string written;
    } cases[] = {
        {"between rows", {"-n", "2", "--repeat-header"}, Plain(9)},
        {"inside a row", {"-n", "3"}, Plain(10) + "11,red,unfini"},
        {"inside a quoted break", {"--records", "-n", "2", "--compress", "gzip"},
         Records().substr(0, Records().find("two\n") + 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto run = [&](const std::string& jobs) {
            std::filesystem::remove_all(dir / "out");
            return InterruptWhileWaiting(dir, Args(jobs, c.options, "-"), c.written);
        };
        const Interrupted one = run("1");
        ASSERT_TRUE(one.settled) << "one job: still running, or not waiting for its input";
        EXPECT_EQ(one.snapshot.outcome.status, 130) << one.snapshot.outcome.err;
        const Interrupted seven = run("7");
        ASSERT_TRUE(seven.settled) << "seven jobs: still running, or not waiting for its input";
        ExpectSame(one.snapshot, seven.snapshot);
    }
}

}  // namespace
