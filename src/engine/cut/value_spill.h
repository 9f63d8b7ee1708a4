#pragma once
// Rows of more values than can be served at once, set aside in a few temporary files ("buckets",
// chosen by a hash of the value) and written to their packages afterwards, one bucket at a time:
// every value lives in one bucket, so each bucket's values are served together with little
// memory and few file operations, and each value's rows stay in input order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cut/value_rows.h"
#include "platform/file.h"
#include "platform/temp_folder.h"

namespace pw::engine {

class ValueSpill {
public:
    // Throws SplitError when the temporary folder or its files cannot be made. level: 0 for the
    // rows of the run; a bucket's rows set aside again take another level, whose buckets are
    // chosen by a hash seeded for the run, so that they spread its values over them.
    explicit ValueSpill(std::size_t buckets, int level = 0);
    ~ValueSpill();
    ValueSpill(const ValueSpill&) = delete;
    ValueSpill& operator=(const ValueSpill&) = delete;

    std::size_t buckets() const { return buckets_.size(); }
    void BeginRow(std::string_view value);
    void WriteText(std::string_view piece);
    void EndRow();
    // The open row (if any) is dropped.
    void DiscardRow();

    // Hands the rows to packages, bucket by bucket: serve(replay) is called once per bucket and
    // calls replay with the ValueRows that takes its rows; at the bucket's end they get Finish(),
    // or Abandon() when a dropped row ends it. The folder is removed afterwards. Throws
    // SplitError, and StopRequested (from replay, between rows) once a stop is requested.
    void Replay(const std::function<void(const std::function<void(ValueRows&)>&)>& serve,
                const std::stop_token& stop = {});

private:
    struct Bucket {
        std::string path;
        platform::WriteFile file;
        std::string buffer;
        std::uint64_t written = 0;
    };
    void Put(char kind, std::string_view data);
    void Flush(Bucket& bucket);
    [[noreturn]] void Fail(const Bucket& bucket, const platform::SystemError& error) const;

    std::size_t BucketOf(std::string_view value) const;

    int level_;
    std::uint64_t seed_ = 0;
    platform::TempFolder folder_;
    std::vector<Bucket> buckets_;
    Bucket* current_ = nullptr;  // the bucket of the open row
};

}  // namespace pw::engine
