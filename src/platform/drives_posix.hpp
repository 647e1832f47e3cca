#pragma once
// The Linux stand-in for drive letters: letter Z is the symbolic link
// <folder>/Z pointing at the mapped folder, and the link + "/" is its root.
// It answers like the Windows programs do: a `subst`-form listing, and
// refusals as a non-zero exit code with a text.
#include <string>

#include "platform/drives.hpp"

namespace ondaria {

class SymlinkDrivePlatform : public DrivePlatform {
 public:
  // An empty folder picks $XDG_RUNTIME_DIR/ondaria-drives, else a private
  // folder ondaria-drives-<uid> in the temporary folder. Tests pass their own
  // folder and opener program.
  explicit SymlinkDrivePlatform(std::string folder = {}, std::string opener = "xdg-open");

  std::string root_of(const std::string& letter) override;
  bool root_answers(const std::string& root) override;
  Result<CapturedOutput> list_mappings() override;
  // The listing writes each link's content unchanged.
  bool listing_targets_exact() const override { return true; }
  Result<CapturedOutput> map(const std::string& letter, const std::string& target) override;
  Result<CapturedOutput> unmap(const std::string& letter) override;
  // Runs the opener and waits briefly for its verdict: the desktop's opener
  // answers at once, and one that found no way to show the folder says so
  // with its exit code, reported in one line (opener_failure_line). Still
  // running after the wait: it is showing it.
  Result<std::optional<CapturedOutput>> open_root(const std::string& root) override;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string opener_;
};

// One line for an opener that ended with `output`'s non-zero exit code: a
// short text for each exit code xdg-open documents, else the last non-empty
// line it wrote (standard error first), else nothing.
std::string opener_failure_line(const CapturedOutput& output);

}  // namespace ondaria
