// Throughput of the engine's inner loops on 16 MiB of CSV text held in memory: the UTF-8 check,
// the line reader (strict UTF-8 and ANSI), and the UTF-16 encoder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/input/line_reader.h"
#include "text/text_codec.h"
#include "text/utf8.h"

namespace {

using namespace pw::engine;

// The text is built once, on the first call, and every benchmark here shares it. A static local
// keeps it alive until the program ends, so references to it stay valid.
const std::string& Sample() {
    static const std::string text = [] {
        std::string s;
        const char* special[] = {"\xC3\xA9", "\xC3\xBC", "\xE2\x82\xAC", "\xE4\xB8\xAD"};
        // The size is tested before each line is added, so the text ends with a whole line and
        // runs slightly past 16 MiB.
        for (int n = 1; s.size() < (16u << 20); ++n) {
            std::string line = std::to_string(100000000 + n) + ",";
            // Every tenth line carries a character of two or three bytes, so the loops also meet
            // non-ASCII text: n = 10 takes special[1], n = 40 wraps to special[0].
            if (n % 10 == 0) line += special[(n / 10) % 4];
            line += std::string(70 + n % 17, static_cast<char>('a' + n % 23)) + ",42.00,x\n";
            s += line;
        }
        return s;
    }();
    return text;
}

// Keeps a reference, not a copy, so the string must outlive the source.
class Memory final : public ByteSource {
public:
    explicit Memory(const std::string& bytes) : bytes_(bytes) {}
    size_t Read(char* buffer, size_t size) override {
        // Once everything is read the remainder is 0, so Read returns 0 from then on.
        size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

void BM_CheckUtf8(benchmark::State& state) {
    const std::string& text = Sample();
    for (auto _ : state) benchmark::DoNotOptimize(CheckUtf8(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckUtf8);

void ReadAll(benchmark::State& state, Encoding encoding, bool keepAnsiBytes) {
    const std::string& text = Sample();
    for (auto _ : state) {
        // A source can be read only once, so each pass needs a new reader, and its construction is
        // part of the measured time.
        LineReader reader(std::make_unique<Memory>(text), encoding, true, 1252,
                          LineReader::kDefaultBlockSize, keepAnsiBytes);
        size_t lines = 0;
        while (!reader.EndOfInput()) {
            benchmark::DoNotOptimize(reader.ReadLine());
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_ReadLinesUtf8(benchmark::State& state) { ReadAll(state, Encoding::Utf8, false); }
void BM_ReadLinesAnsiDecoded(benchmark::State& state) { ReadAll(state, Encoding::Ansi, false); }
void BM_ReadLinesAnsiKept(benchmark::State& state) { ReadAll(state, Encoding::Ansi, true); }
BENCHMARK(BM_ReadLinesUtf8);
BENCHMARK(BM_ReadLinesAnsiDecoded);
BENCHMARK(BM_ReadLinesAnsiKept);

void BM_EncodeUtf16(benchmark::State& state) {
    const std::string& text = Sample();
    auto encoder = MakeEncoder(Encoding::Utf16LE, 1252, false);
    // Allocated once for the worst case, outside the timed loop; each pass overwrites it.
    std::string out(Encoder::MaxOutput(text.size()), '\0');
    for (auto _ : state) benchmark::DoNotOptimize(encoder->Encode(text.data(), text.size(), out.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeUtf16);

}  // namespace
