#pragma once
// What the shortcut commands need from the operating system: probe a drive
// root, read the mapping listing, map, unmap and open a root.
#include <cstdint>
#include <string>

#include "platform/error.hpp"

namespace ondaria {

// Output of a child program, captured whole.
struct CapturedOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::uint32_t exit_code = 0;
};

class DrivePlatform {
 public:
  virtual ~DrivePlatform() = default;
  // True when the root answers a metadata query (links followed).
  virtual bool root_answers(const std::string& root) = 0;
  // The mapping listing in the `subst` form ("Z:\: => C:\target").
  virtual Result<CapturedOutput> list_mappings() = 0;
  virtual Result<CapturedOutput> map(const std::string& letter, const std::string& target) = 0;
  virtual Result<CapturedOutput> unmap(const std::string& letter) = 0;
  // Opens the root in the file manager without waiting for it.
  virtual Status open_root(const std::string& root) = 0;
};

// The real platform: subst / cmd / explorer on Windows, the symlink stand-in on Linux.
DrivePlatform& native_drive_platform();

}  // namespace ondaria
