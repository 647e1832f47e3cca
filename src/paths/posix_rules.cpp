/*
 * Answers questions about POSIX paths from their text alone, keeping no state and asking the
 * system nothing. absolute_path builds on is_absolute and join_path, while the functions that look
 * for a final name first step back over trailing slashes.
 */
#include "paths/posix_rules.hpp"

namespace ondaria::posix_rules {

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string absolute_path(std::string_view path, std::string_view cwd) {
  if (is_absolute(path)) return std::string(path);
  return join_path(cwd, path);
}

std::string to_long_path(std::string_view path, std::string_view cwd) { return absolute_path(path, cwd); }

bool holds_as_plain_name(std::string_view name) {
  // The explicit length 2 keeps the NUL in the set; as a plain C string it would end after "/".
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string display_path(std::string_view path) { return std::string(path); }

std::string display_name(std::string_view path) {
  std::string_view rest = path;
  std::string_view name;
  // "/a/b/./" loses its slash, then the ".", then the next slash, and gives "b".
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    name = rest.substr(start);
    if (name != ".") break;
    rest = rest.substr(0, start);  // "a/." names a
  }
  if (name.empty() || name == "..") return std::string(path);
  return std::string(name);
}

std::string without_final_dots(std::string_view path) {
  std::string_view rest = path;
  bool dropped = false;
  for (;;) {
    std::size_t end = rest.size();
    while (end > 0 && rest[end - 1] == '/') --end;
    // Only a "." that is a whole name after a separator: "a." is a name.
    if (end < 2 || rest[end - 1] != '.' || rest[end - 2] != '/') break;
    // The slash before the dot stays, so the next round can test "/a/./." again and "/." ends as
    // "/".
    rest = rest.substr(0, end - 1);
    dropped = true;
  }
  if (!dropped) return std::string(path);
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  return std::string(rest);
}

bool same_path(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  while (!b.empty() && b.back() == '/') b.remove_suffix(1);
  return a == b;
}

std::string parent_path(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  const std::size_t slash = path.substr(0, end).rfind('/');
  if (end == 0 || slash == std::string_view::npos) return {};
  // Repeated slashes go together: "/a//b" gives "/a", and "//b" reaches 0, the root.
  std::size_t cut = slash;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  return cut == 0 ? std::string("/") : std::string(path.substr(0, cut));
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets no slash, which would turn a relative name into an absolute one.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace ondaria::posix_rules
