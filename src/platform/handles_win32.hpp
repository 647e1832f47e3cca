#pragma once
// Names reached through a folder already held open, never through a path:
// the name is looked up in that very folder, whatever happened to the names
// above it since it was checked. Renames and deletions go through the file's
// own handle, so what is renamed or deleted is what was checked.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/error.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::fs {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Opens or creates `name` (one name, never a path) inside the folder `folder`
// is open on. `disposition` and `options` are the system's create disposition
// (FILE_OPEN, FILE_CREATE) and create options; synchronous access is always
// added, and the name is compared without case as everywhere on Windows.
// A name already taken under FILE_CREATE fails with ERROR_ALREADY_EXISTS.
Result<UniqueHandle> open_below(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                                ULONG options, ULONG attributes = 0);

// Gives the open `file` (opened with DELETE access) the name `name` inside the
// folder `folder` is open on. An existing entry of that name is replaced only
// when `replace`; otherwise, or when it cannot be replaced, the rename fails
// (a taken name with ERROR_ALREADY_EXISTS).
Status rename_through(HANDLE file, HANDLE folder, const std::wstring& name, bool replace);

// Deletes the file or empty folder `h` is open on (opened with DELETE
// access): its name goes at once where the system can do that. A read-only
// file goes too when `ignore_read_only`, else it is refused (access denied).
Status delete_through(HANDLE h, bool ignore_read_only);

// What the file `h` is open on is now: identity, size, times and names, as
// a copy records them and a move checks them again before deleting.
Result<SourceStamp> stamp_of_handle(HANDLE h);

}  // namespace ondaria::fs
