#pragma once
// What the shortcut commands need from the operating system: the root of a
// letter, probe it, read the mapping listing, map, unmap and open a root.
// Every letter given here is canonical ("Z:").
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace ondaria {

class DrivePlatform {
 public:
  virtual ~DrivePlatform() = default;
  // The path that stands for the letter's drive root ("Z:\" on Windows).
  virtual std::string root_of(const std::string& letter) = 0;
  // True when the root answers a metadata query (links followed).
  virtual bool root_answers(const std::string& root) = 0;
  // The mapping listing in the `subst` form ("Z:\: => C:\target"), one per line.
  virtual Result<CapturedOutput> list_mappings() = 0;
  // True when each listed target is the mapped folder byte for byte, so white
  // space at its ends is part of the name. `subst` pads its lines, hence false.
  virtual bool listing_targets_exact() const { return false; }
  // A refusal (letter taken, bad target) is a non-zero exit code with its text.
  virtual Result<CapturedOutput> map(const std::string& letter, const std::string& target) = 0;
  // An unmapped letter is refused with a non-zero exit code and a text.
  virtual Result<CapturedOutput> unmap(const std::string& letter) = 0;
  // Opens the root in the file manager. Nothing when its end is not
  // observed (it was started and runs on); its output and exit code when it
  // ended at once, as an opener that found no way to show the folder does.
  virtual Result<std::optional<CapturedOutput>> open_root(const std::string& root) = 0;
};

// The real platform: subst / cmd / explorer on Windows, the symlink stand-in on Linux.
DrivePlatform& native_drive_platform();

}  // namespace ondaria
