// parcelwright-split --version reads the program's own version block, not constants: a copy
// without the block cannot say its version and says why.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // standard output and standard error together
};

Outcome RunShell(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        outcome.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(CliVersion, ComesFromTheVersionBlock) {
    const Outcome own = RunShell(std::string("'") + PW_CLI_PATH + "' --version");
    EXPECT_EQ(own.status, 0);
    EXPECT_TRUE(own.output.starts_with("parcelwright-split (Parcelwright) 2.0\n")) << own.output;

    pw::test::TempDir dir;
    const std::string bare = dir / "parcelwright-split";
    const Outcome copied = RunShell("objcopy --remove-section .pw_version '" + std::string(PW_CLI_PATH) +
                               "' '" + bare + "'");
    if (copied.status == 127) GTEST_SKIP() << "no objcopy on this machine";
    ASSERT_EQ(copied.status, 0) << copied.output;
    const Outcome stripped = RunShell("'" + bare + "' --version");
    EXPECT_EQ(stripped.status, 1);
    EXPECT_EQ(stripped.output,
              "parcelwright-split: cannot read the version block: The specified resource type "
              "cannot be found in the image file\n");
    // Only --version needs the block.
    EXPECT_EQ(RunShell("'" + bare + "' --help").status, 0);
}

}  // namespace
