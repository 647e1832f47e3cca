/*
 * Each call that would reach the drives passes the gate first, then goes unchanged to the wrapped
 * platform. The lock guards only the gate's flag and count and is let go before the forwarded
 * call, so calls let through together run side by side.
 */
#include "bridge/gated_drives.hpp"

namespace ondaria {

void GatedDrives::close_gate() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void GatedDrives::open_gate() {
  std::lock_guard lock(mutex_);
  closed_ = false;
  opened_.notify_all();
}

int GatedDrives::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void GatedDrives::pass_gate() {
  std::unique_lock lock(mutex_);
  // An open gate raises and lowers this under one hold of the lock, so waiting() counts only calls
  // really held.
  ++waiting_;
  opened_.wait(lock, [&] { return !closed_; });
  --waiting_;
}

bool GatedDrives::root_answers(const std::string& root) {
  pass_gate();
  return real_.root_answers(root);
}

Result<CapturedOutput> GatedDrives::list_mappings() {
  pass_gate();
  return real_.list_mappings();
}

Result<CapturedOutput> GatedDrives::map(const std::string& letter, const std::string& target) {
  pass_gate();
  return real_.map(letter, target);
}

Result<CapturedOutput> GatedDrives::unmap(const std::string& letter) {
  pass_gate();
  return real_.unmap(letter);
}

Result<std::optional<CapturedOutput>> GatedDrives::open_root(const std::string& root) {
  pass_gate();
  return real_.open_root(root);
}

}  // namespace ondaria
