/*
 * Reads exported CSV text block by block, either into the unquoted fields of one record at a time
 * or just to count records. Next takes its bytes through Fill, and the read position kept in the
 * object between calls lets a record begin in the middle of a block and run over several.
 * CountWorksheetRecords has a block of its own and tracks only whether it is inside quotes. Both
 * open and read through helpers that turn system errors into SplitError with the path.
 */
#include "engine/input/worksheet_text.h"

#include <cstring>

#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

platform::ReadFile OpenText(const std::string& path) {
    try {
        return platform::ReadFile(path);
    } catch (const platform::SystemError& error) {
        throw SplitError("Cannot open file \"" + path + "\". " + error.what());
    }
}

std::size_t ReadText(platform::ReadFile& file, const std::string& path, char* buffer,
                     std::size_t size) {
    try {
        return file.Read(buffer, size);
    } catch (const platform::SystemError& error) {
        throw SplitError("Cannot read file \"" + path + "\". " + error.what());
    }
}

}  // namespace

// A block size of 0 becomes 1, because a read of 0 bytes would look like the end of the file.
WorksheetRecords::WorksheetRecords(const std::string& path, std::size_t blockSize)
    : path_(path),
      file_(OpenText(path)),
      block_(std::make_unique_for_overwrite<char[]>(blockSize == 0 ? 1 : blockSize)),
      blockSize_(blockSize == 0 ? 1 : blockSize) {}

// Refills only when the block is used up, as new bytes overwrite it. An empty read sets atEnd_, so
// later calls return false without reading again.
bool WorksheetRecords::Fill() {
    if (begin_ < end_) return true;
    if (atEnd_) return false;
    begin_ = 0;
    end_ = ReadText(file_, path_, block_.get(), blockSize_);
    atEnd_ = end_ == 0;
    return !atEnd_;
}

bool WorksheetRecords::Next(std::vector<std::string>& fields) {
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    fields.clear();
    std::string field;
    bool started = false;  // any byte of this record seen

    const auto endField = [&] {
        // A record ended by CR LF instead of LF leaves its CR on an unquoted last field.
        fields.push_back(std::move(field));
        // A moved-from string has unspecified content, so it is cleared before the next field is
        // built in it.
        field.clear();
    };

    while (Fill()) {
        const char* data = block_.get();
        while (begin_ < end_) {
            const char c = data[begin_++];
            started = true;
            switch (state) {
            // c is already consumed, so the search starts one byte back; if c is itself the quote,
            // nothing is appended.
            case State::Quoted: {
                // Copy up to the next double quote at once: cells are mostly plain text.
                const char* quote =
                    static_cast<const char*>(std::memchr(data + begin_ - 1, '"', end_ - begin_ + 1));
                if (quote == nullptr) {
                    field.append(data + begin_ - 1, end_ - begin_ + 1);
                    begin_ = end_;
                } else {
                    field.append(data + begin_ - 1, static_cast<std::size_t>(quote - (data + begin_ - 1)));
                    begin_ = static_cast<std::size_t>(quote - data) + 1;
                    state = State::QuoteInQuoted;
                }
                break;
            }
            case State::QuoteInQuoted:
                if (c == '"') {
                    field += '"';
                    state = State::Quoted;
                    break;
                }
                // The quote before this byte closed the quoted part, so the byte counts as outside
                // quotes: "a"b gives ab.
                [[fallthrough]];
            case State::FieldStart:
            case State::Plain:
                if (c == ',') {
                    endField();
                    state = State::FieldStart;
                } else if (c == '\n') {
                    // Only in Plain is the CR part of the line break; a CR just before a closing
                    // quote is cell text and stays.
                    if (state == State::Plain && !field.empty() && field.back() == '\r')
                        field.pop_back();
                    endField();
                    return true;
                } else if (c == '"' && state == State::FieldStart) {
                    state = State::Quoted;
                } else {
                    field += c;
                    state = State::Plain;
                }
                break;
            }
        }
    }
    // After a final LF no byte was seen, so there is no extra empty record; otherwise the
    // unfinished record is handed out.
    if (!started) return false;
    endField();
    return true;
}

std::int64_t CountWorksheetRecords(const std::string& path) {
    platform::ReadFile file = OpenText(path);
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    std::int64_t records = 0;
    bool quoted = false;
    bool openRecord = false;  // bytes follow the last record end
    while (const std::size_t got = ReadText(file, path, block.get(), kBlock)) {
        const char* data = block.get();
        for (std::size_t i = 0; i < got; ++i) {
            const char c = data[i];
            // A doubled quote inside a quoted field flips twice and changes nothing.
            if (c == '"') quoted = !quoted;
            if (c == '\n' && !quoted) ++records;
        }
        // Only the last block's value survives the loop: a LF b gives one LF plus an open record,
        // so 2.
        openRecord = data[got - 1] != '\n' || quoted;
    }
    return records + (openRecord ? 1 : 0);
}

}  // namespace pw::engine
