#pragma once
// Files and folders for the engine and the command line: shared read-only opening, exclusive
// creation, checked writes and closes, folders with their parents. Every system call goes through
// FileCalls, so tests can make a write or a close fail the way a full disk does.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace pw::platform {

// A failed system call: the errno value and the system's message for it, trimmed.
class SystemError : public std::runtime_error {
public:
    explicit SystemError(int code);
    // A failure the system's message for code would not say well.
    SystemError(int code, const std::string& message);
    int code() const { return code_; }

private:
    int code_;
};

// The system's message for an errno value, without trailing spaces, line breaks and full stops.
std::string SystemMessage(int code);

// The system calls below, replaceable as a whole by tests.
struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*close)(int fd);
    int (*mkdir)(const char* path, mode_t mode);
    ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
};

// The real calls.
const FileCalls& SystemFileCalls();

// Installs other calls for as long as the object lives (tests only; not thread-safe).
class ScopedFileCalls {
public:
    explicit ScopedFileCalls(const FileCalls& calls);
    ~ScopedFileCalls();
    ScopedFileCalls(const ScopedFileCalls&) = delete;
    ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

private:
    FileCalls previous_;
};

// An open descriptor, closed (through FileCalls, result ignored) when its owner goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();

private:
    int fd_ = -1;
};

// A file open for reading. Others may keep it open for reading and writing meanwhile.
class ReadFile {
public:
    // Throws SystemError. noWait: opening a FIFO does not wait for a writer, and Read() on it
    // does not wait either (for a caller that refuses anything but a regular file, or that reads
    // with ReadUnlessStopped).
    explicit ReadFile(const std::string& path, bool noWait = false);
    // A descriptor of its own on what standard input reads from. Throws SystemError.
    static ReadFile StandardInput();

    // Up to size bytes; 0 only at the end of the file. Throws SystemError.
    size_t Read(void* buffer, size_t size);
    // The same for a pipe, FIFO, terminal or socket that may keep the caller waiting: the wait
    // ends with nullopt as soon as `stop` is requested. A FIFO opened with noWait is waited on
    // until its first writer comes. Throws SystemError.
    std::optional<size_t> ReadUnlessStopped(void* buffer, size_t size, const std::stop_token& stop);
    // The same from the given offset, leaving the file position alone (safe from two threads).
    size_t ReadAt(void* buffer, size_t size, std::uint64_t offset);
    // The file's size now. Throws SystemError.
    std::uint64_t Size() const;
    // A regular file: it has a size and can be read at any offset (not a pipe, FIFO, device or
    // socket).
    bool IsRegular() const;
    // The descriptor, for reads at offsets by others while this file stays open.
    int descriptor() const { return fd_.get(); }

private:
    ReadFile() = default;
    Descriptor fd_;
};

// Which file an open descriptor stands for: another file at the same path differs.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file this process created and writes to. Creation never replaces an existing file.
class WriteFile {
public:
    // Creates the file; fails with EEXIST when anything of that name exists. Throws SystemError.
    static WriteFile CreateNew(const std::string& path);
    // Opens again, to write on at its end, a file this process created and closed: only when the
    // path (not followed if it is a link) still names that very file; otherwise fails with
    // ESTALE and nothing is written. Throws SystemError.
    static WriteFile ReopenToAppend(const std::string& path, const FileIdentity& identity);

    // Destruction closes without reporting; call Close() to learn whether all was written.
    WriteFile() = default;

    bool isOpen() const { return fd_.isOpen(); }
    // Writes every byte or throws SystemError.
    void WriteAll(const void* data, size_t size);
    // Reads back what was written, from the given offset (the write position stays). Throws
    // SystemError.
    size_t ReadAt(void* buffer, size_t size, std::uint64_t offset);
    // Cuts the file to the given length and writes on from there. Throws SystemError.
    void Truncate(std::uint64_t length);
    // Throws SystemError when the system reports that the data did not reach the file.
    void Close();
    // The open file's identity. Throws SystemError.
    FileIdentity Identity() const;

private:
    explicit WriteFile(int fd) : fd_(fd) {}
    Descriptor fd_;
};

// True when a file (anything but a folder) exists at the path.
bool FileExists(const std::string& path);
// True when anything at all holds the name: a file, a folder, a FIFO, a link (dangling or not).
bool EntryExists(const std::string& path);
bool IsDirectory(const std::string& path);
// True for a regular file (links followed): not a folder, FIFO, device or socket.
bool IsRegularFile(const std::string& path);
// The size of a regular file (links followed); -1 for anything else or nothing at all.
std::int64_t RegularFileSize(const std::string& path);

// Creates one folder with the given permissions (before the umask). False when it exists already
// or cannot be made; nothing is thrown.
bool MakeFolder(const std::string& path, unsigned mode);

// Removes a file. False when it cannot be removed; nothing is thrown.
bool RemoveFile(const std::string& path);
// Removes a folder that is empty. False when it cannot be removed; nothing is thrown.
bool RemoveEmptyFolder(const std::string& path);

// Creates the folder and every missing parent; an existing folder is fine. Throws SystemError:
// a symbolic link to nothing on the way gives kDanglingLinkText (followed by ": " and the link
// when it is a parent), a file on the way "Not a directory".
inline constexpr char kDanglingLinkText[] = "Symbolic link to a missing target";
void MakeDirectories(const std::string& path);

// The path made absolute against the current folder (no other change).
std::string AbsolutePath(const std::string& path);

}  // namespace pw::platform
