// What identifies the client in a request: the machine identifier, the system's description,
// and where the service is.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "online/service.h"
#include "platform/file.h"
#include "platform/machine_id.h"
#include "platform/os_description.h"
#include "support/scoped_env.h"

namespace pw {
namespace {

// The first three cases show what makes no difference: a missing final newline and upper-case
// digits give the same result. The text must otherwise be exactly 32 hexadecimal digits with at
// most one newline after them, and not all zeros. Everything else, from empty content to a second
// newline, gives an empty string instead of an error.
TEST(MachineGuid, ApplicationSpecificIdentifier) {
    struct Case {
        std::string machineId;  // the file's content
        std::string expected;
    };
    // The expected values are what systemd-id128 machine-id --app-specific=<application ID>
    // prints on a machine with that machine ID.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef\n", "506aded4-a2ea-4a0e-8af0-b4ca6e307f3d"},
        {"0123456789abcdef0123456789abcdef", "506aded4-a2ea-4a0e-8af0-b4ca6e307f3d"},
        {"0123456789ABCDEF0123456789ABCDEF\n", "506aded4-a2ea-4a0e-8af0-b4ca6e307f3d"},
        {"b08dfa6083e7567a1921a715000001fb\n", "0fe4e293-312b-48b2-8108-124df8054519"},
        {"", ""},
        {"uninitialized\n", ""},
        {"00000000000000000000000000000000\n", ""},
        {"0123456789abcdef0123456789abcde\n", ""},     // 31 digits
        {"0123456789abcdef0123456789abcdef0\n", ""},   // 33 digits
        {"0123456789abcdeg0123456789abcdef\n", ""},    // not hexadecimal
        {"01234567-89ab-cdef-0123-456789abcdef\n", ""},  // not the file's form
        {"0123456789abcdef0123456789abcdef\n\n", ""},
    };
    for (const Case& c : cases) {
        // Several cases expect the same empty result, so the content is added to a failure's
        // output to tell which one broke.
        SCOPED_TRACE(c.machineId);
        EXPECT_EQ(platform::AppSpecificMachineId(c.machineId, platform::kApplicationId), c.expected);
    }
}

// One path goes through three states in turn: no file, a valid identifier, then text that is not
// one. The first and last both give an empty string, while a path that exists but cannot be read
// as a file, here the directory itself, raises.
TEST(MachineGuid, FromTheMachineIdFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("machine-id").toStdString();
    EXPECT_EQ(platform::ReadMachineGuidFrom(path), "");  // missing
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it. Opening it the same way again below truncates, so the
    // second text replaces the first.
    std::ofstream(path) << "0123456789abcdef0123456789abcdef\n";
    EXPECT_EQ(platform::ReadMachineGuidFrom(path), "506aded4-a2ea-4a0e-8af0-b4ca6e307f3d");
    std::ofstream(path) << "not an id\n";
    EXPECT_EQ(platform::ReadMachineGuidFrom(path), "");
    // Something there that cannot be read is an error for the caller to note.
    EXPECT_THROW(platform::ReadMachineGuidFrom(dir.path().toStdString()), platform::SystemError);
    // This machine's identifier never goes out as it is.
    const std::string real = platform::ReadMachineGuid();
    QFile machineId("/etc/machine-id");
    // Without an identifier or a readable file there is nothing to compare, and the check is
    // skipped.
    if (!real.empty() && machineId.open(QIODevice::ReadOnly)) {
        // The hyphens come out of the result and the newline off the file's content, so both sides
        // are bare digits. With the hyphens left in, the two would differ even if the identifier
        // had been passed through unchanged.
        EXPECT_NE(QByteArray::fromStdString(real).replace("-", ""), machineId.readAll().trimmed());
    }
}

// The first two numbers of the release become the version and the third the build, read up to the
// first character that is not a digit: "6.1.0-18-amd64" gives 6.1 and build 0, "4.19.0+" gives
// 4.19 and build 0. A missing number counts as 0, so "5.10" has build 0 and an empty release is
// 0.0. An empty machine name is described as 32-bit.
TEST(OSDescription, FromReleaseNameAndKernel) {
    struct Case {
        std::string name, release, machine, expected;
    };
    const Case cases[] = {
        {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64",
         "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"},
        {"Ubuntu 24.04 LTS", "6.8.12", "aarch64", "Ubuntu 24.04 LTS (Version 6.8, Build 12, 64-bit Edition)"},
        {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-686-pae", "i686",
         "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 32-bit Edition)"},
        {"Linux", "5.10", "armv7l", "Linux (Version 5.10, Build 0, 32-bit Edition)"},
        {"Linux", "4.19.0+", "s390x", "Linux (Version 4.19, Build 0, 64-bit Edition)"},
        {"Linux", "", "", "Linux (Version 0.0, Build 0, 32-bit Edition)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(platform::FormatOSDescription(c.name, c.release, c.machine), c.expected);
    }
}

// Only the PRETTY_NAME line counts, even when a NAME line comes first. Quotes of either kind are
// taken off, a backslash before a quote is resolved, and a carriage return at the line's end is
// dropped. Without that line the name is "Linux".
TEST(OSDescription, PrettyNameOfOsRelease) {
    struct Case {
        std::string content, name;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single Quoted'\n", "Single Quoted"},
        {"PRETTY_NAME=Bare\r\n", "Bare"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=Nothing\n", "Linux"},
        {"", "Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(platform::PrettyNameFromOsRelease(c.content), c.name);
    }
    // The running system's own text differs between machines, so only the part that the format
    // fixes is looked for.
    EXPECT_NE(platform::OSDescription().find(" (Version "), std::string::npos);
}

TEST(ServiceEndpoint, BuildHostOverriddenByTheEnvironment) {
    pw::test::ScopedEnv environment;
    // Values set in the shell that runs the tests would replace the build's defaults, which the
    // first checks expect.
    for (const char* name : {"PARCELWRIGHT_SERVICE_HOST", "PARCELWRIGHT_SERVICE_HTTPS_PORT",
                             "PARCELWRIGHT_SERVICE_HTTP_PORT", "PARCELWRIGHT_CA_FILE"})
        environment.Unset(name);
    // The variables are read during this call, so the endpoint is built anew after each change
    // below.
    online::ServiceEndpoint endpoint = online::ServiceEndpoint::FromEnvironment();
    EXPECT_EQ(endpoint.host, PW_SERVICE_HOST_FOR_TESTS);
    // The flag picks the scheme along with its port. A default port is left out of the address,
    // while 8443 and 8080 below are written after the host.
    EXPECT_EQ(endpoint.Address(true, online::kCheckPath),
              "https://" PW_SERVICE_HOST_FOR_TESTS "/php/check2.php");
    EXPECT_EQ(endpoint.Address(false, online::kFeedbackPath),
              "http://" PW_SERVICE_HOST_FOR_TESTS "/php/feedback.php");
    EXPECT_EQ(endpoint.extraCaFile, "");

    environment.Set("PARCELWRIGHT_SERVICE_HOST", "127.0.0.1");
    environment.Set("PARCELWRIGHT_SERVICE_HTTPS_PORT", "8443");
    environment.Set("PARCELWRIGHT_SERVICE_HTTP_PORT", "8080");
    environment.Set("PARCELWRIGHT_CA_FILE", "/tmp/ca.pem");
    endpoint = online::ServiceEndpoint::FromEnvironment();
    EXPECT_EQ(endpoint.Address(true, online::kCheckPath), "https://127.0.0.1:8443/php/check2.php");
    EXPECT_EQ(endpoint.Address(false, online::kCheckPath), "http://127.0.0.1:8080/php/check2.php");
    EXPECT_EQ(endpoint.extraCaFile, "/tmp/ca.pem");

    // Ports that are no ports keep the defaults; an IPv6 address goes in brackets.
    environment.Set("PARCELWRIGHT_SERVICE_HOST", "::1");
    // This is one more than the highest port, 65535, so it tests the upper bound, while "eighty"
    // tests text that is no number. Each falls back on its own, and the addresses then show no
    // port.
    environment.Set("PARCELWRIGHT_SERVICE_HTTPS_PORT", "65536");
    environment.Set("PARCELWRIGHT_SERVICE_HTTP_PORT", "eighty");
    endpoint = online::ServiceEndpoint::FromEnvironment();
    EXPECT_EQ(endpoint.Address(true, "/x"), "https://[::1]/x");
    EXPECT_EQ(endpoint.Address(false, "/x"), "http://[::1]/x");
}

}  // namespace
}  // namespace pw
