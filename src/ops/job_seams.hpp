#pragma once
// Points inside a job where a test acts, so that another program changing
// the source or the destination at an exact moment can be shown without any
// timing. A job run for the user leaves them empty.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/fs.hpp"

namespace ondaria {

struct JobSeams {
  // A source folder's listing has been read and none of its entries opened
  // yet; given the folder's plain path.
  std::function<void(const std::string& folder)> after_listing;
  // Under move, a batch of copies is on stable storage and none of its
  // sources deleted yet.
  std::function<void()> before_removals;
  // Under verification, a file is written whole and not yet read back;
  // given the file (still open for writing) and how failures name it. A
  // file read back as it is written (verify_while_copying.hpp): its first
  // window is written, none read back yet; the writing goes on after.
  std::function<void(fs::File& written, const std::string& shown)> before_read_back;
  // A file read back as it is written: the window at `offset` is written
  // and about to be read back, on the reading thread, while the writing
  // thread goes on with later windows.
  std::function<void(fs::File& written, const std::string& shown, std::uint64_t offset)> before_window_read_back;
  // Stand in for the user's home folder and the program's folder, which a
  // deletion refuses: no test names the real ones.
  std::optional<std::string> home_folder;
  std::optional<std::string> program_folder;
};

}  // namespace ondaria
