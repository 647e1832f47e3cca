#pragma once
// A fresh folder under the user's temporary folder, named in the extended-length
// form so trees far past the classic limit can be made and removed in it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/fs.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::testing_support {

class LongTemp {
 public:
  LongTemp() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    static std::atomic<int> counter{0};
    plain_ = to_utf8({buffer, n}) + "ondaria-w32-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(counter++);
    long_ = "\\\\?\\" + plain_;
    if (auto made = fs::create_folders(long_); !made) ADD_FAILURE() << made.error().text;
  }
  ~LongTemp() {
    if (auto removed = fs::remove_tree(long_); !removed) ADD_FAILURE() << "cleanup: " << removed.error().text;
  }
  LongTemp(const LongTemp&) = delete;
  LongTemp& operator=(const LongTemp&) = delete;

  // "C:\...\ondaria-w32-N" and "\\?\C:\...\ondaria-w32-N".
  const std::string& plain() const { return plain_; }
  const std::string& path() const { return long_; }
  std::string operator/(const std::string& relative) const { return long_ + "\\" + relative; }

 private:
  std::string plain_;
  std::string long_;
};

}  // namespace ondaria::testing_support
