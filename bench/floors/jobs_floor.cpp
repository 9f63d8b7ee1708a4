// The floors of the every-core benchmark (bench/jobs_floors.sh): what the machine itself takes,
// on as many threads as a split may use, for the work a row of that benchmark cannot avoid.
//
//   jobs_floor write FOLDER THREADS COUNT SIZE
//       writes COUNT new files of SIZE bytes each into FOLDER from memory, pwrite 256 KiB at a
//       time, the files shared out among THREADS threads (the output's bytes alone).
//   jobs_floor compress gzip|zstd THREADS FILE...
//       compresses each FILE (read from the page cache) with the split's own compressor at its
//       default level, the files shared out among THREADS threads; the compressed bytes are
//       counted and thrown away (the compression alone).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/output/compressor.h"

namespace {

constexpr std::size_t kChunk = 256 * 1024;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "jobs_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Runs work(i) for i in [0, count) on threads threads, each taking the next i.
template <typename Work>
void Share(int threads, std::size_t count, Work work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
        });
    }
    for (auto& thread : pool) thread.join();
}

int Write(const std::string& folder, int threads, std::size_t count, std::size_t size) {
    const std::vector<char> block(kChunk, 'x');
    Share(threads, count, [&](std::size_t i) {
        const std::string path = folder + "/floor_" + std::to_string(i + 1) + ".csv";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) Fail(path);
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(kChunk, size - at);
            const ssize_t put = ::pwrite(fd, block.data(), n, static_cast<off_t>(at));
            if (put <= 0) Fail(path);
            at += static_cast<std::size_t>(put);
        }
        if (::close(fd) != 0) Fail(path);
    });
    return 0;
}

struct CountingSink final : pw::engine::ByteSink {
    std::size_t bytes = 0;
    void Put(const char*, std::size_t size) override { bytes += size; }
};

int Compress(pw::engine::Compression compression, int threads, std::vector<std::string> files) {
    const int level = pw::engine::LevelsOf(compression).fast;
    std::atomic<std::size_t> total{0};
    Share(threads, files.size(), [&](std::size_t i) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Fail(files[i]);
        CountingSink sink;
        const auto compressor = pw::engine::MakeCompressor(compression, level, sink);
        std::vector<char> buffer(kChunk);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0) Fail(files[i]);
            if (got == 0) break;
            compressor->Add(buffer.data(), static_cast<std::size_t>(got));
        }
        compressor->EndMember();
        ::close(fd);
        total += sink.bytes;
    });
    std::printf("%zu\n", total.load());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "write") {
        return Write(args[1], std::atoi(args[2].c_str()), std::strtoull(args[3].c_str(), nullptr, 10),
                     std::strtoull(args[4].c_str(), nullptr, 10));
    }
    if (args.size() >= 4 && args[0] == "compress" && (args[1] == "gzip" || args[1] == "zstd")) {
        return Compress(args[1] == "gzip" ? pw::engine::Compression::Gzip
                                          : pw::engine::Compression::Zstd,
                        std::atoi(args[2].c_str()), {args.begin() + 3, args.end()});
    }
    std::fprintf(stderr,
                 "usage: jobs_floor write FOLDER THREADS COUNT SIZE\n"
                 "       jobs_floor compress gzip|zstd THREADS FILE...\n");
    return 2;
}
