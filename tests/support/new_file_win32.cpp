#include "support/new_file.hpp"

#include <windows.h>

#include "platform/utf16_win32.hpp"

namespace ondaria::testing_support {

// OPEN_ALWAYS and then cutting to zero keeps an existing file's attributes,
// which CREATE_ALWAYS would replace (and refuses for hidden or system files).
Result<fs::File> create_or_truncate(const std::string& path) {
  HANDLE h = CreateFileW(to_utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  fs::File file(reinterpret_cast<std::intptr_t>(h));
  if (existed && !SetEndOfFile(h)) return fail(last_os_error());
  return file;
}

}  // namespace ondaria::testing_support
