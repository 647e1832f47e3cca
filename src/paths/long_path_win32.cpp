// Native path rules on Windows.
#include "paths/long_path.hpp"
#include "paths/windows_rules.hpp"
#include "platform/fs.hpp"

namespace ondaria {

// An absolute path comes back before the working directory is asked for, so a failure there
// reaches only the other paths.
Result<std::string> absolute_path(const std::string& path) {
  if (windows_rules::is_absolute(path)) return path;
  auto cwd = fs::current_directory();
  if (!cwd) return fail(cwd.error());
  return windows_rules::absolute_path(path, *cwd);
}

Result<std::string> absolute_source(const std::string& path) {
  auto absolute = absolute_path(path);
  if (!absolute) return fail(absolute.error());
  // The dots go after the path is made absolute: a bare "." has no separator before it and would
  // stay, but as "C:\a\." it becomes "C:\a".
  return windows_rules::without_final_dots(*absolute);
}

std::string to_long_path(const std::string& path) {
  // An absolute path makes no use of the working directory, so "." merely fills the parameter.
  if (windows_rules::is_absolute(path)) return windows_rules::to_long_path(path, ".");
  auto cwd = fs::current_directory();
  // The return type has no room for an error, so without a working directory "a" becomes
  // "\\?\.\a".
  return windows_rules::to_long_path(path, cwd ? *cwd : std::string("."));
}

std::string display_path(const std::string& path) { return windows_rules::display_path(path); }
std::string display_name(const std::string& path) { return windows_rules::display_name(path); }
bool same_path(std::string_view a, std::string_view b) { return windows_rules::same_path(a, b); }
std::string name_key(std::string_view name) { return windows_rules::name_key(name); }
bool names_a_device(std::string_view name) { return windows_rules::names_a_device(name); }
bool holds_as_plain_name(std::string_view name) { return windows_rules::holds_as_plain_name(name); }
std::string parent_path(const std::string& path) { return windows_rules::parent_path(path); }
std::string join_path(const std::string& folder, const std::string& name) {
  return windows_rules::join_path(folder, name);
}

}  // namespace ondaria
