#pragma once
// The real drive platform behind a gate the end-to-end tests can close: while
// it is closed every call that would touch the system waits, as each does on
// a machine with a dead network drive, until the gate opens again.
#include <condition_variable>
#include <mutex>

#include "platform/drives.hpp"

namespace ondaria {

class GatedDrives : public DrivePlatform {
 public:
  explicit GatedDrives(DrivePlatform& real) : real_(real) {}

  void close_gate();
  void open_gate();  // lets every waiting call through
  int waiting() const;

  std::string root_of(const std::string& letter) override { return real_.root_of(letter); }  // names only
  bool root_answers(const std::string& root) override;
  Result<CapturedOutput> list_mappings() override;
  bool listing_targets_exact() const override { return real_.listing_targets_exact(); }
  Result<CapturedOutput> map(const std::string& letter, const std::string& target) override;
  Result<CapturedOutput> unmap(const std::string& letter) override;
  Result<std::optional<CapturedOutput>> open_root(const std::string& root) override;

 private:
  void pass_gate();
  DrivePlatform& real_;
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool closed_ = false;
  int waiting_ = 0;
};

}  // namespace ondaria
