#pragma once
// Runs parcelwright-split (PW_CLI_PATH) in a folder as a user would: its exit status, standard
// output and standard error.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pw::test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// env holds "NAME=value" items set for the program only; input is written to its standard input
// through a pipe (otherwise it inherits ours); prepare runs in the child just before the program
// starts (to close descriptors, set limits, ...).
inline Outcome RunCliWith(const TempDir& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env,
                          const std::optional<std::string>& input,
                          const std::function<void()>& prepare) {
    const std::string outPath = dir / ".stdout";
    const std::string errPath = dir / ".stderr";
    int pipeEnds[2] = {-1, -1};
    if (input && ::pipe(pipeEnds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        ::close(err);
        if (input) {
            ::dup2(pipeEnds[0], 0);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        if (prepare) prepare();
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(PW_CLI_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PW_CLI_PATH, argv.data());
        ::_exit(127);
    }
    if (input) {
        ::close(pipeEnds[0]);
        // The program may stop reading early (an error): a closed pipe then ends the writing.
        ::signal(SIGPIPE, SIG_IGN);
        for (size_t at = 0; at < input->size();) {
            ssize_t n = ::write(pipeEnds[1], input->data() + at, input->size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(pipeEnds[1]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

inline Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {},
                      const std::optional<std::string>& input = std::nullopt) {
    return RunCliWith(dir, args, env, input, nullptr);
}

}  // namespace pw::test
