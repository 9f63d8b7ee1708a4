/*
 * Finds the size and row count of an input and builds the texts that show them. LineCounter adds
 * up breaks over pieces cut anywhere, leaving what a wide scan cannot fill to narrower ones.
 * CountInputRows and CountWholeInput push decompressed blocks through a LineCounter or a
 * RecordCounter and look at the stop token once per block. InspectInputFile decides first whether
 * to count at all, while CountWholeInput has no size limit and also takes streams. The rows of a
 * workbook come from GetExcelRowCount instead.
 */
#include "engine/inspection.h"

#include <memory>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/decompressing_source.h"
#include "engine/excel_conversion.h"
#include "engine/line_reader.h"
#include "engine/size_format.h"
#include "engine/opened_input.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

// Breaks in data[begin, end) whose every CR has its next byte at hand (end < size of the piece
// or the caller looks ahead itself): each LF, and each CR not followed by LF.
std::int64_t CountBreaksScalar(const unsigned char* data, std::size_t begin, std::size_t end) {
    std::int64_t breaks = 0;
    for (std::size_t i = begin; i < end; ++i) {
        breaks += data[i] == '\n';
        // CR LF adds 0 at the CR and 1 at the LF, so the pair is one break. The look at i + 1 is
        // why callers stop before the last byte.
        breaks += data[i] == '\r' && data[i + 1] != '\n';
    }
    return breaks;
}

#if defined(__SSE2__)
// The same count 16 bytes at a time. The second load, one byte further on, shows whether each CR
// is followed by an LF; byte counters are folded into 64-bit sums before they can wrap.
std::int64_t CountBreaksSse2(const unsigned char* data, std::size_t& begin, std::size_t end) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    std::int64_t breaks = 0;
    std::size_t i = begin;
    // The second load reads up to data[i + 16], which is at most data[end]; with end at size - 1
    // that is still inside the piece.
    while (i + 16 <= end) {
        __m128i perByte = zero;
        // Each round adds at most 1 to a byte counter, so 255 rounds (4,080 bytes) are the most it
        // can hold.
        for (int round = 0; round < 255 && i + 16 <= end; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            // andnot inverts its first operand: a CR is kept only where the next byte is not LF.
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf),
                                                    _mm_cmpeq_epi8(here, cr));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(here, lf), loneCr);
            perByte = _mm_sub_epi8(perByte, ends);  // a match is -1: subtracting adds one
        }
        const __m128i sums = _mm_sad_epu8(perByte, zero);
        // Each half sums eight counters of at most 255, so 2,040 at most, and the low 32 bits hold
        // it whole.
        breaks += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
    begin = i;
    return breaks;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same 32 bytes at a time, on processors that have AVX2; chosen once per process.
__attribute__((target("avx2"))) std::int64_t CountBreaksAvx2(const unsigned char* data,
                                                             std::size_t& begin, std::size_t end) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    std::int64_t breaks = 0;
    std::size_t i = begin;
    while (i + 32 <= end) {
        __m256i perByte = zero;
        // The same limit of 255 rounds, here 8,160 bytes, before the counters are folded into four
        // sums.
        for (int round = 0; round < 255 && i + 32 <= end; ++round, i += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
            const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf),
                                                       _mm256_cmpeq_epi8(here, cr));
            perByte = _mm256_sub_epi8(perByte, _mm256_or_si256(_mm256_cmpeq_epi8(here, lf), loneCr));
        }
        const __m256i sums = _mm256_sad_epu8(perByte, zero);
        breaks += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                  _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
    }
    // begin moves past the bytes counted here, so the next, narrower scan continues there and
    // counts none twice.
    begin = i;
    return breaks;
}
#endif

}  // namespace

void LineCounter::add(const char* data, std::size_t size) {
    // An empty piece must leave a pending CR as it is, and size - 1 would wrap around.
    if (size == 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    breaks_ += SettlePendingCr(pendingCr_, bytes[0]);
    // Every byte but the last has its successor in this piece.
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    // The scans share i: of 120 bytes, AVX2 takes 96, SSE2 the next 16 and the scalar loop 7,
    // which leaves the last byte to the lines below.
    if (scan_ == ScanWidth::Widest && HasAvx2()) breaks_ += CountBreaksAvx2(bytes, i, size - 1);
#endif
#if defined(__SSE2__)
    if (scan_ != ScanWidth::Bytes1) breaks_ += CountBreaksSse2(bytes, i, size - 1);
#endif
    breaks_ += CountBreaksScalar(bytes, i, size - 1);
    const unsigned char last = bytes[size - 1];
    breaks_ += last == '\n';
    // Whether this CR is a break of its own depends on the next piece, so it is not added to
    // breaks_ yet.
    pendingCr_ = last == '\r';
    openLine_ = last != '\n' && last != '\r';
}

std::int64_t LineCounter::lines() const {
    // A CR still pending counts as a break here, but the state is unchanged, so more pieces may
    // follow. At most one of the two flags is set.
    return breaks_ + (pendingCr_ ? 1 : 0) + (openLine_ ? 1 : 0);
}

std::int64_t CountInputRows(const std::string& path, std::size_t blockSize, bool records,
                            std::stop_token stop) {
    // A read of 0 bytes would end the loop at once and give 0 rows.
    if (blockSize == 0) blockSize = RowCountBlockSize;
    DecompressingSource file(std::make_unique<FileSource>(path));
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    LineCounter lines;
    RecordCounter recordCounter;
    while (const std::size_t got = file.Read(block.get(), blockSize)) {
        if (stop.stop_requested()) throw StopRequested();
        if (records) recordCounter.add(block.get(), got);
        else lines.add(block.get(), got);
    }
    return records ? recordCounter.records() : lines.lines();
}

bool IsCompressedFile(const std::string& path) {
    try {
        FileSource file(path);
        char head[kCompressionSignatureSize];
        // A read may give fewer bytes than asked, so the signature is gathered over several; a
        // shorter file leaves got below the full size.
        std::size_t got = 0;
        while (const std::size_t n = file.Read(head + got, sizeof head - got)) got += n;
        return CompressionOfSignature(std::string_view(head, got)) != Compression::None;
    } catch (const SplitError&) {
        return false;
    }
}

std::int64_t GetFileSizeBytes(const std::string& path) {
    return platform::RegularFileSize(path);
}

std::string PackageEstimate(std::int64_t rowCount, std::int64_t rowsPerPackage) {
    const auto rows = static_cast<std::uint64_t>(rowCount);
    const auto perPackage = static_cast<std::uint64_t>(rowsPerPackage);
    if (rows == 0 || perPackage == 0) return {};
    // Rounds up by the remainder, which cannot overflow as adding perPackage - 1 first could: 10
    // rows at 3 each give 3 + 1 = 4 files.
    const std::uint64_t packages = rows / perPackage + (rows % perPackage != 0 ? 1 : 0);
    return std::to_string(packages) + (packages <= 1 ? " file" : " files");
}

std::string FileNameOf(std::string_view path) {
    // A path that ends in a slash gives an empty name.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string InputFileStatusText(std::string_view fileName, std::string_view sizeText,
                                std::optional<std::string_view> countText) {
    std::string text = "Input File: ";
    text.append(fileName).append(" (").append(sizeText).append(")");
    if (countText) text.append(" (").append(*countText).append(" rows)");
    return text;
}

InputInspection InspectInputFile(const std::string& path, bool countLines, bool records,
                                 ConvertedWorkbooks* kept, std::stop_token stop) {
    InputInspection inspection;
    inspection.size = GetFileSizeBytes(path);
    if (!countLines) return inspection;
    // Only plain files are counted: a pipe or a device has no end to count to (and counting
    // would drain what a split must read); a folder has no lines. A missing file is counted so
    // that the failure says why.
    if (inspection.size < 0 && (platform::FileExists(path) || platform::IsDirectory(path)))
        return inspection;
    // The limit comes before the workbook test, so a workbook above it is not counted either. A
    // missing file has size -1, passes this test and goes on to a count.
    if (IsAboveLargeFileLimit(inspection.size)) {
        inspection.tooLargeToCount = true;
    } else if (IsWorkbookPath(path)) {
        inspection.spreadsheetMissing = !IsExcelInstalled();
        inspection.rows = inspection.spreadsheetMissing
                              ? 0
                              : GetExcelRowCount(path, kept, std::move(stop));
    } else {
        inspection.rows = CountInputRows(path, RowCountBlockSize, records, std::move(stop));
    }
    return inspection;
}

InputInspection CountWholeInput(const std::string& path, bool standardInput, bool records,
                                std::stop_token stop, std::optional<char> delimiter) {
    if (!standardInput && IsWorkbookPath(path)) {
        // The rows of the first worksheet, whatever the workbook's size.
        InputInspection inspection;
        inspection.size = GetFileSizeBytes(path);
        inspection.spreadsheetMissing = !IsExcelInstalled();
        inspection.rows = inspection.spreadsheetMissing
                              ? 0
                              : GetExcelRowCount(path, nullptr, std::move(stop));
        return inspection;
    }
    // Standard input lands here whatever path says, so it is never taken for a workbook.
    auto opened = std::make_unique<OpenedInput>(path, standardInput, /*streamsAllowed=*/true, stop);
    // The reference is taken before ownership moves into text, as opened is empty afterwards; it
    // is used after the loop, while text is still in scope.
    OpenedInput& input = *opened;
    DecompressingSource text(std::move(opened));
    const auto block = std::make_unique_for_overwrite<char[]>(RowCountBlockSize);
    LineCounter lines;
    RecordCounter recordCounter(delimiter);
    while (const std::size_t got = text.Read(block.get(), RowCountBlockSize)) {
        if (stop.stop_requested()) throw StopRequested();
        if (records) recordCounter.add(block.get(), got);
        else lines.add(block.get(), got);
    }
    InputInspection inspection;
    // A stream's size is known only once the loop has read it to its end. For a compressed file
    // this is the size on disk, though the rows are those of the decompressed text.
    inspection.size = input.isFile() ? input.sizeAtOpen() : input.bytesRead();
    inspection.rows = records ? recordCounter.records() : lines.lines();
    return inspection;
}

std::string InspectionStatusText(std::string_view path, const InputInspection& inspection,
                                 std::string_view decimalSeparator,
                                 std::string_view thousandsSeparator) {
    const std::string size = FormatFileSize(inspection.size, decimalSeparator);
    // Rows that were not counted are left out of the text, while a count of 0 is still shown.
    if (!inspection.rows) return InputFileStatusText(FileNameOf(path), size);
    return InputFileStatusText(FileNameOf(path), size,
                               FormatRowCount(*inspection.rows, thousandsSeparator));
}

}  // namespace pw::engine
