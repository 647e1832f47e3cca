#include "zip/zip_name_rules.hpp"

#include <algorithm>

#include "paths/long_path.hpp"

namespace ondaria {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Start of the final name: after the last separator of either kind.
std::size_t final_name_start(std::string_view path) {
  const auto pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? 0 : pos + 1;
}

// Position of the extension's dot inside path, or npos when the final name has none.
std::size_t extension_dot(std::string_view path) {
  const std::size_t start = final_name_start(path);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
  return dot;
}

}  // namespace

bool is_zip_name(std::string_view path) {
  const std::size_t dot = extension_dot(path);
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = path.substr(dot + 1);
  if (ext.size() != 3) return false;
  constexpr std::string_view zip = "zip";
  return std::equal(ext.begin(), ext.end(), zip.begin(), [](char a, char b) {
    const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    return lower == b;
  });
}

bool safe_entry_path(std::string_view name) { return safe_entry_path(name, holds_as_plain_name); }

bool safe_entry_path(std::string_view name, PlainNameRule plain_name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.empty()) return true;
  // A root, and with it every share, device and extended-length prefix, starts
  // with a separator; a drive prefix is a letter and a colon.
  if (is_separator(name.front())) return false;
  if (name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0])) return false;

  long depth = 0;
  for (const std::string& part : entry_name_parts(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!plain_name(part)) {
      return false;
    } else {
      ++depth;
    }
  }
  return true;
}

bool is_folder_entry(std::string_view name) { return !name.empty() && is_separator(name.back()); }

std::vector<std::string> entry_name_parts(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      parts.emplace_back(name.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return parts;
}

std::string without_extension(std::string_view path) {
  const std::size_t dot = extension_dot(path);
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string entry_progress_text(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace ondaria
