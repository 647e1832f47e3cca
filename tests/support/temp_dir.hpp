#pragma once
// A fresh folder under the system's temp folder, removed with everything in it
// (deep trees included) when the test ends.
#include <string>

namespace ondaria::testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name ("a/b.txt").
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// Test-side file helpers on plain paths (short paths only).
void write_text(const std::string& path, const std::string& content);
std::string read_text(const std::string& path);

}  // namespace ondaria::testing_support
