#include "engine/input/encoding_detection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/input/inspection.h"
#include "engine/input/line_reader.h"
#include "engine/job/split_error.h"
#include "platform/file.h"
#include "text/utf8.h"

namespace pw::engine {

Encoding DetectBOMEncoding(const std::string& path) {
    FileSource source(path);
    char head[4];
    size_t size = 0;
    while (size < sizeof head) {
        size_t n = source.Read(head + size, sizeof head - size);
        if (n == 0) break;
        size += n;
    }
    return EncodingOfSignature(std::string_view(head, size));
}

namespace {

// Reads size bytes from offset on, fewer only where the file ends; returns how many.
size_t ReadAtMost(platform::ReadFile& file, void* buffer, size_t size, std::uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        const size_t n = file.ReadAt(static_cast<char*>(buffer) + got, size - got, offset + got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace

Encoding DetectBOMEncoding(platform::ReadFile& file) {
    char head[4];
    return EncodingOfSignature(std::string_view(head, ReadAtMost(file, head, sizeof head, 0)));
}

namespace {

// Reads source to its end or to its first ill-formed byte, a byte-order mark skipped, and hands
// each well-formed stretch to take; true when all of it is well-formed (a sequence the end cuts
// short is not).
template <typename Take>
bool ScanUtf8(ByteSource& source, const std::stop_token& stop, Take&& take) {
    constexpr size_t kBlock = size_t{128} << 10;
    auto buffer = std::make_unique_for_overwrite<char[]>(kBlock + 4);
    size_t carried = 0;  // bytes of a sequence the last block cut short, or of a possible mark
    bool markChecked = false;
    for (;;) {
        if (stop.stop_requested()) throw StopRequested();
        size_t n = source.Read(buffer.get() + carried, kBlock);
        size_t size = carried + n;
        size_t start = 0;
        if (!markChecked) {
            if (size < 3 && n != 0) {
                carried = size;  // too short yet to tell whether a mark is there
                continue;
            }
            markChecked = true;
            if (std::string_view(buffer.get(), size).starts_with("\xEF\xBB\xBF")) start = 3;
        }
        Utf8Check check = CheckUtf8(buffer.get() + start, size - start);
        take(buffer.get() + start, check.validBytes);
        if (check.status == Utf8Check::Invalid) return false;
        if (n == 0) return check.status == Utf8Check::Valid;
        carried = size - start - check.validBytes;
        std::memmove(buffer.get(), buffer.get() + start + check.validBytes, carried);
    }
}

}  // namespace

bool IsValidUtf8Stream(ByteSource& source, std::stop_token stop) {
    return ScanUtf8(source, stop, [](const char*, size_t) {});
}

std::int64_t IllFormedUtf8Line(ByteSource& source, std::stop_token stop) {
    LineCounter lines;
    bool lineOpen = false;  // bytes follow the last break counted
    const bool valid = ScanUtf8(source, stop, [&](const char* data, size_t size) {
        if (size == 0) return;
        lines.add(data, size);
        lineOpen = data[size - 1] != '\n' && data[size - 1] != '\r';
    });
    if (valid) return 0;
    // A CR last waits for its partner in LineCounter, yet it ends a line all the same.
    return lines.lines() + (lineOpen ? 0 : 1);
}

namespace {

// From this size on the two halves of a file are checked at the same time.
constexpr std::uint64_t kTwoHalvesFrom = std::uint64_t{16} << 20;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many continuation bytes the file holds from offset on, before the first byte that starts a
// character: 0 to 3; 4 when there are more, which no well-formed text holds; nullopt when the file
// ends first (it shrank meanwhile).
std::optional<size_t> ContinuationBytesAt(platform::ReadFile& file, std::uint64_t offset) {
    unsigned char probe[4];
    const size_t got = ReadAtMost(file, probe, sizeof probe, offset);
    size_t skip = 0;
    while (skip < got && IsContinuation(probe[skip])) ++skip;
    if (skip == got && skip < sizeof probe) return std::nullopt;
    return skip;
}

bool CheckInTwoHalves(platform::ReadFile& file, std::uint64_t size, const std::stop_token& stop) {
    // Cut at the first byte from the middle on that starts a character: a well-formed text
    // holds at most three continuation bytes in a row.
    const std::optional<size_t> skip = ContinuationBytesAt(file, size / 2);
    if (skip == 4) return false;
    if (!skip) {  // the file shrank meanwhile: check it in one go
        RangeSource all(file, 0, RangeSource::kToEnd);
        return IsValidUtf8Stream(all, stop);
    }
    const std::uint64_t cut = size / 2 + *skip;

    // A sequence the cut would split ends the first half cut short, which counts as ill-formed:
    // the byte at the cut starts a character, so the whole file has the same fault there.
    bool secondValid = false;
    std::exception_ptr secondError;  // a read error, passed on once both halves are done
    auto checkSecond = [&] {
        try {
            RangeSource second(file, cut, RangeSource::kToEnd);
            secondValid = IsValidUtf8Stream(second, stop);
        } catch (...) {
            secondError = std::current_exception();
        }
    };
    std::thread helper;
    try {
        helper = std::thread(checkSecond);
    } catch (const std::system_error&) {
        checkSecond();  // no thread to be had: one after the other
    }
    bool firstValid = false;
    std::exception_ptr firstError;
    try {
        RangeSource first(file, 0, cut);
        firstValid = IsValidUtf8Stream(first, stop);
    } catch (...) {
        firstError = std::current_exception();
    }
    if (helper.joinable()) helper.join();
    if (firstError) std::rethrow_exception(firstError);
    if (secondError) std::rethrow_exception(secondError);
    return firstValid && secondValid;
}

}  // namespace

bool IsValidUTF8File(platform::ReadFile& file, std::stop_token stop) {
    const std::uint64_t size = file.Size();
    if (size >= kTwoHalvesFrom) return CheckInTwoHalves(file, size, stop);
    RangeSource all(file, 0, RangeSource::kToEnd);
    return IsValidUtf8Stream(all, stop);
}

bool EndsInIllFormedUtf8(platform::ReadFile& file, std::uint64_t tailBytes) {
    const std::uint64_t size = file.Size();
    const std::uint64_t from = size > tailBytes ? size - tailBytes : 0;
    const std::optional<size_t> skip = ContinuationBytesAt(file, from);
    if (!skip) return false;  // shrank: the run notices
    if (skip == 4) return true;
    std::string tail(static_cast<size_t>(size - from - *skip), '\0');
    if (ReadAtMost(file, tail.data(), tail.size(), from + *skip) < tail.size()) return false;
    const size_t start = from == 0 && tail.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // A sequence the end of the file cuts short is as ill-formed as a wrong byte.
    return CheckUtf8(tail.data() + start, tail.size() - start).status != Utf8Check::Valid;
}

bool IsValidUTF8File(const std::string& path) {
    try {
        platform::ReadFile file(path);
        return IsValidUTF8File(file);
    } catch (const std::exception&) {  // cannot be opened
        return false;
    }
}

}  // namespace pw::engine
