#pragma once
// The size and row-count texts of the status bar. The engine knows no locale: callers pass the
// separators of the user's regional settings (the window from its locale, the command line from
// the C library's).

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::engine {

// The size in bytes, KB, MB or GB (units of 1024, a unit is used only strictly above it), rounded
// to two decimals with no trailing zeros and no thousands separators: 1024 -> "1024 bytes",
// 1025 -> "1 KB", 1536 -> "1.5 KB", 0 -> " bytes" (a whole part of 0 shows no digit), -1 ->
// "-1 bytes".
std::string FormatFileSize(std::int64_t size, std::string_view decimalSeparator);

// The count in groups of three digits joined by the separator, no decimals: "1,234,567".
std::string FormatRowCount(std::int64_t count, std::string_view thousandsSeparator);

}  // namespace pw::engine
