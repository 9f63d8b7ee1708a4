/*
 * Wraps POSIX descriptors so that a failed operation on an open file arrives as a SystemError,
 * with interrupted opens, reads and writes tried again. Opening, reading, writing, closing, mkdir
 * and truncation go through one replaceable table, g_calls, while fstat, poll, lseek and the path
 * queries ask the system directly. Descriptor owns the number, and ReadFile and WriteFile do their
 * work through the one they hold. The path helpers at the end mostly answer with a return value;
 * MakeDirectories throws.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/stop_bell.h"

namespace pw::platform {

namespace {

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const FileCalls kSystemCalls = {&SystemOpen, &::read, &::write, &::close, &::mkdir, &::pread,
                                  &::ftruncate};

// One table for the whole process, without a lock: swap it only while no other thread uses files.
FileCalls g_calls = kSystemCalls;

}  // namespace

std::string SystemMessage(int code) {
    char buffer[256];
    // GNU strerror_r: returns the message, which may or may not live in buffer.
    std::string text = ::strerror_r(code, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

SystemError::SystemError(int code) : std::runtime_error(SystemMessage(code)), code_(code) {}
SystemError::SystemError(int code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

const FileCalls& SystemFileCalls() { return kSystemCalls; }

// Each scope puts back the table it found, not the system's, so nested scopes must end in reverse
// order.
ScopedFileCalls::ScopedFileCalls(const FileCalls& calls) : previous_(g_calls) { g_calls = calls; }
ScopedFileCalls::~ScopedFileCalls() { g_calls = previous_; }

Descriptor::~Descriptor() {
    // The result is dropped here; a close error is seen only through WriteFile::Close.
    if (fd_ >= 0) g_calls.close(fd_);
}

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) g_calls.close(fd_);
        fd_ = other.release();
    }
    return *this;
}

// Gives up ownership without closing: this object then holds -1, which the destructor skips.
int Descriptor::release() { return std::exchange(fd_, -1); }

ReadFile::ReadFile(const std::string& path, bool noWait) {
    int fd;
    do {
        // With noWait a FIFO without a writer opens at once. Later, when a writer has sent nothing
        // yet, Read throws EAGAIN while ReadUnlessStopped waits.
        fd = g_calls.open(path.c_str(), O_RDONLY | O_CLOEXEC | (noWait ? O_NONBLOCK : 0), 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw SystemError(errno);
    // Owned before the check below, so that its throw closes the descriptor.
    fd_ = Descriptor(fd);
    struct stat info {};
    // Linux opens a folder for reading without complaint and fails only at the first read.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) throw SystemError(EISDIR);
}

ReadFile ReadFile::StandardInput() {
    // A duplicate, so that closing this file leaves descriptor 0 open; both still share one file
    // position.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw SystemError(errno);
    ReadFile file;
    file.fd_ = Descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) throw SystemError(EISDIR);
    return file;
}

bool ReadFile::IsRegular() const {
    struct stat info {};
    return ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode);
}

// May give fewer bytes than asked; for a nonzero size, 0 means the end of the input.
size_t ReadFile::Read(void* buffer, size_t size) {
    for (;;) {
        ssize_t n = g_calls.read(fd_.get(), buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw SystemError(errno);
    }
}

std::optional<size_t> ReadFile::ReadUnlessStopped(void* buffer, size_t size,
                                                  const std::stop_token& stop) {
    // The read below never blocks: the poll is all that waits.
    const posix::StopBell bell(stop);
    for (;;) {
        // A stop after this check still ends the poll: nobody reads the bell, so it stays
        // readable.
        if (stop.stop_requested()) return std::nullopt;
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {bell.descriptor(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw SystemError(errno);
        }
        // The stop wins when both are ready, and the data stays unread.
        if (fds[1].revents != 0) return std::nullopt;
        if (fds[0].revents == 0) continue;
        // Readable, ended or failed: the read says which. A descriptor without O_NONBLOCK (standard
        // input) does not block either once poll has seen it readable.
        const ssize_t n = g_calls.read(fd_.get(), buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        // Another reader may take the data between poll and read; EAGAIN then leads back to the
        // wait.
        if (errno != EINTR && errno != EAGAIN) throw SystemError(errno);
    }
}

// Leaves the file position alone, so it can be mixed with Read.
size_t ReadFile::ReadAt(void* buffer, size_t size, std::uint64_t offset) {
    for (;;) {
        ssize_t n = g_calls.pread(fd_.get(), buffer, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw SystemError(errno);
    }
}

std::uint64_t ReadFile::Size() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw SystemError(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

WriteFile WriteFile::CreateNew(const std::string& path) {
    int fd;
    // Readable too, so that a row can be moved on to the next package.
    do {
        // O_EXCL makes any existing name, even a dangling link, fail with EEXIST, so nothing is
        // overwritten.
        fd = g_calls.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw SystemError(errno);
    return WriteFile(fd);
}

WriteFile WriteFile::ReopenToAppend(const std::string& path, const FileIdentity& identity) {
    int fd;
    do {
        fd = g_calls.open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0);
    } while (fd < 0 && errno == EINTR);
    // A link in the file's place counts as a changed file, like the identity mismatch below.
    if (fd < 0) throw SystemError(errno == ELOOP ? ESTALE : errno);
    WriteFile file(fd);
    // Compared on the open descriptor, not the path, so the file checked is the one written to.
    if (file.Identity() != identity) throw SystemError(ESTALE);
    return file;
}

FileIdentity WriteFile::Identity() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw SystemError(errno);
    // Both are needed: inode numbers repeat across devices.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// If 4 of 10 bytes are taken, the loop goes on with the other 6. After a throw, part of the data
// may already be in the file.
void WriteFile::WriteAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = g_calls.write(fd_.get(), p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError(errno);
        }
        if (n == 0) throw SystemError(EIO);  // no progress: never spin
        p += n;
        size -= static_cast<size_t>(n);
    }
}

size_t WriteFile::ReadAt(void* buffer, size_t size, std::uint64_t offset) {
    for (;;) {
        ssize_t n = g_calls.pread(fd_.get(), buffer, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw SystemError(errno);
    }
}

void WriteFile::Truncate(std::uint64_t length) {
    if (g_calls.ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) throw SystemError(errno);
    // ftruncate leaves the position alone: after a cut from 100 to 40, the next write would start
    // at 100 and leave a gap of zeros.
    if (::lseek(fd_.get(), static_cast<off_t>(length), SEEK_SET) < 0) throw SystemError(errno);
}

void WriteFile::Close() {
    if (!fd_.isOpen()) return;
    // Released first, so that the destructor cannot close the number again after a throw.
    int fd = fd_.release();
    // On Linux the descriptor is gone after close, whatever it returns; EINTR loses nothing.
    if (g_calls.close(fd) != 0 && errno != EINTR) throw SystemError(errno);
}

bool FileExists(const std::string& path) {
    // Follows links and accepts devices and pipes too.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    // Does not follow a final link, so a dangling one counts as an entry.
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t RegularFileSize(const std::string& path) {
    struct stat info {};
    // -1 covers missing and not regular alike; 0 is an empty file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool MakeFolder(const std::string& path, unsigned mode) {
    return g_calls.mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

// For "a//b/" this makes "a", then "a//b". Folders already made stay when a later one fails.
void MakeDirectories(const std::string& path) {
    if (path.empty()) throw SystemError(ENOENT);
    // Each prefix that ends before a "/" (and the whole path) is a folder to make.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        if (path[end - 1] == '/') continue;  // doubled or trailing separator
        std::string prefix = path.substr(0, end);
        if (g_calls.mkdir(prefix.c_str(), 0777) == 0) continue;
        // Saved now, as the stat in IsDirectory may change errno.
        int error = errno;
        if (error == EEXIST) {
            if (IsDirectory(prefix)) continue;
            // Something holds the name that cannot be followed: a link to nothing is no file
            // in the way, what is missing is where it points.
            struct stat info {};
            if (::stat(prefix.c_str(), &info) != 0 && errno == ENOENT) {
                // For "a/b" with "a" dangling, the message names "a"; when the link is the whole
                // path, it is left out.
                const bool whole = path.find_first_not_of('/', end) == std::string::npos;
                throw SystemError(ENOENT, whole ? std::string(kDanglingLinkText)
                                                : std::string(kDanglingLinkText) + ": " + prefix);
            }
            throw SystemError(ENOTDIR);
        }
        // A parent we may not write to can still exist; only then is it fine.
        if (IsDirectory(prefix)) continue;
        throw SystemError(error);
    }
}

// Only joins: "..", "." and links stay as they are. From /home, "x" gives "/home/x"; if the
// current folder cannot be read, the path comes back unchanged.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

}  // namespace pw::platform
