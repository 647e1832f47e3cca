#include <windows.h>

#include <vector>

#include "platform/user_folders.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::fs {

std::optional<std::string> home_folder() {
  std::vector<wchar_t> value(32768);
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", value.data(), static_cast<DWORD>(value.size()));
  if (n == 0 || n >= value.size()) return std::nullopt;
  return to_utf8(std::wstring(value.data(), n));
}

std::optional<std::string> program_folder() {
  std::vector<wchar_t> name(32768);
  const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (n == 0 || n >= name.size()) return std::nullopt;
  std::wstring path(name.data(), n);
  const auto separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::nullopt;
  path.resize(separator);
  if (path.size() == 2 && path[1] == L':') path.push_back(L'\\');  // "C:" alone would be the drive's current folder
  return to_utf8(path);
}

}  // namespace ondaria::fs
