#pragma once
// Drive letters as the shortcut commands use them: one upper-case ASCII letter
// and a colon ("Z:"), whatever form the user or a listing line wrote it in.
#include <expected>
#include <string>
#include <string_view>

namespace ondaria {

// The canonical letter, or the message the user reads.
std::expected<std::string, std::string> normalize_drive_letter(std::string_view text);

// "Z:" -> "Z:\" (the Windows form of a drive root).
std::string drive_root(const std::string& letter);

}  // namespace ondaria
