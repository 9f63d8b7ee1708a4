#pragma once
// The Output Format menu in one table, as the encoding menus (encoding_table.h): the package
// format, the text settings.ini stores for it, and its menu item, in menu order.

#include <array>

#include "app/encoding_table.h"
#include "engine/run/split_run.h"

namespace pw::app {

using OutputFormatRow = EncodingRow<engine::PackageFormat>;

inline constexpr std::array<OutputFormatRow, 2> kOutputFormats{{
    {engine::PackageFormat::Csv, "CSV", "OutputFormatCsv1", "&CSV Files"},
    {engine::PackageFormat::Xlsx, "XLSX", "OutputFormatXlsx1", "&Excel Workbooks (.xlsx)"},
}};

}  // namespace pw::app
