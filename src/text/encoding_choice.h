#pragma once
// The entries of the two encoding menus, as the windows, the settings file and the command line
// name them. What each one means for the bytes is decided by the encodings themselves.

namespace pw::engine {

enum class InputChoice { AutoDetect, Ansi, Utf8, Utf16BE, Utf16LE };

enum class OutputChoice { Ansi, Utf8, Utf8Bom, Utf16BEBom, Utf16LEBom };

}  // namespace pw::engine
