/*
 * Handles Windows paths as plain text, with no call to the system. parse_prefix tells which root a
 * path has and how many characters belong to it; absolute_path, display_name, without_final_dots
 * and parent_path use that length so that a drive or share is not cut apart like ordinary names.
 * to_long_path makes the path absolute before it puts the extended prefix in front, and
 * display_path takes that prefix off. fold is the one rule for letter case, shared by same_path
 * and name_key.
 */
#include "paths/windows_rules.hpp"

#include <algorithm>

namespace ondaria::windows_rules {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_verbatim(std::string_view p) { return p.starts_with(R"(\\?\)"); }
// Only ASCII letters: the file system's own case table is not ours to guess.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

enum class PrefixKind { none, drive, share, extended, device };

// `length` counts from the start of the path and leaves out the root separator that may follow; it
// is 0 when there is no prefix.
struct Prefix {
  PrefixKind kind = PrefixKind::none;
  std::size_t length = 0;
};

// End of the component starting at `from`, for the given separator test.
template <class Sep>
std::size_t component_end(std::string_view p, std::size_t from, Sep sep) {
  while (from < p.size() && !sep(p[from])) ++from;
  return from;
}

// The order of the tests matters: "\\?\" also starts with two separators and would pass for a
// share. "C:\a" gives 2, "\\srv\pub\a" gives 9 and "\\?\C:\a" gives 6.
Prefix parse_prefix(std::string_view p) {
  if (is_verbatim(p)) {
    // Inside the extended form only the backslash separates.
    auto bs = [](char c) { return c == '\\'; };
    std::string_view rest = p.substr(4);
    if (rest.starts_with(R"(UNC\)")) {
      // The server starts at 8, after the four characters of "\\?\" and the four of "UNC\".
      std::size_t end = component_end(p, 8, bs);  // server
      if (end < p.size()) end = component_end(p, end + 1, bs);  // share
      return {PrefixKind::extended, end};
    }
    if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') return {PrefixKind::extended, 6};
    return {PrefixKind::extended, component_end(p, 4, bs)};
  }
  if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
    // Tested before the share, or the "." would be taken for a server's name.
    if (p.size() >= 4 && p[2] == '.' && is_sep(p[3])) return {PrefixKind::device, component_end(p, 4, is_sep)};
    std::size_t end = component_end(p, 2, is_sep);        // server
    // With no share after the server, `end` is already the end of the text and must not step past
    // it.
    if (end < p.size()) end = component_end(p, end + 1, is_sep);  // share
    return {PrefixKind::share, end};
  }
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') return {PrefixKind::drive, 2};
  return {};
}

// COM or LPT, in any letter case, and one port number.
bool is_numbered_device(std::string_view stem) {
  if (stem.size() < 4) return false;
  const std::string head = name_key(stem.substr(0, 3));
  if (head != "com" && head != "lpt") return false;
  // Exactly one digit counts, so "com10" is no device. The superscripts take two bytes each in
  // UTF-8 and are therefore compared as whole strings.
  const std::string_view number = stem.substr(3);
  // Windows counts the superscript digits one to three as port numbers too.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool names_a_device(std::string_view name) {
  // "nul.tar.gz", "NUL .txt" and "NUL:" open the device as well: only the
  // text before the first dot or colon counts, without its trailing spaces.
  std::string_view stem = name.substr(0, name.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  // The stem is folded once, so "NUL .txt" is cut to "NUL" and compared as "nul".
  const std::string key = name_key(stem);
  return key == "con" || key == "prn" || key == "aux" || key == "nul" || key == "conin$" || key == "conout$" ||
         is_numbered_device(stem);
}

bool holds_as_plain_name(std::string_view name) {
  // The test for a final dot also refuses "." and "..", which need no case of their own.
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  const bool forbidden_character = std::ranges::any_of(name, [](char c) {
    // Without the cast, the bytes of non-ASCII UTF-8 letters would be negative where char is
    // signed, and count as control characters.
    return static_cast<unsigned char>(c) < 32 || std::string_view(R"(<>:"|?*\/)").find(c) != std::string_view::npos;
  });
  return !forbidden_character && !names_a_device(name);
}

bool is_absolute(std::string_view path) {
  const Prefix prefix = parse_prefix(path);
  switch (prefix.kind) {
    case PrefixKind::none: return false;
    // "C:" and "C:dir" have a drive but no root, so they are not absolute.
    case PrefixKind::drive: return path.size() > 2 && is_sep(path[2]);
    default: return true;
  }
}

std::string absolute_path(std::string_view path, std::string_view cwd) {
  if (is_absolute(path)) return std::string(path);
  const Prefix own = parse_prefix(path);
  if (own.kind != PrefixKind::none) return std::string(path);  // "C:dir": its own prefix replaces cwd
  if (!path.empty() && is_sep(path[0])) {
    // A rooted path keeps the drive or share of cwd and drops its folders: "\x" against "C:\a"
    // gives "C:\x", against "\\srv\pub\a" it gives "\\srv\pub\x".
    const Prefix cwd_prefix = parse_prefix(cwd);
    return std::string(cwd.substr(0, cwd_prefix.length)) + std::string(path);
  }
  return join_path(cwd, path);
}

std::string to_long_path(std::string_view path, std::string_view cwd) {
  std::string text = absolute_path(path, cwd);
  // The system does not turn "/" into a separator in the extended form, so it is done here; it
  // also lets "//srv/pub" match the share test below.
  std::replace(text.begin(), text.end(), '/', '\\');
  // This must come before the "\\" test, which an extended path would match too and so get a
  // second prefix.
  if (text.starts_with(R"(\\?\)")) return text;
  // The two leading backslashes give way to the prefix: "\\srv\pub\a" becomes "\\?\UNC\srv\pub\a".
  if (text.starts_with(R"(\\)")) return R"(\\?\UNC\)" + text.substr(2);
  return R"(\\?\)" + text;
}

std::string display_path(std::string_view path) {
  // The longer prefix is tested first; the shorter one matches as well and would leave
  // "UNC\srv\pub".
  if (path.starts_with(R"(\\?\UNC\)")) return R"(\\)" + std::string(path.substr(8));
  if (path.starts_with(R"(\\?\)")) return std::string(path.substr(4));
  return std::string(path);
}

std::string display_name(std::string_view path) {
  const bool verbatim = is_verbatim(path);
  auto sep = [verbatim](char c) { return c == '\\' || (!verbatim && c == '/'); };
  // With the prefix set aside, "C:\" has no name left and is shown whole, while "C:name" gives
  // "name".
  std::string_view rest = path.substr(parse_prefix(path).length);
  std::string_view name;
  for (;;) {
    while (!rest.empty() && sep(rest.back())) rest.remove_suffix(1);
    std::size_t start = rest.size();
    while (start > 0 && !sep(rest[start - 1])) --start;
    name = rest.substr(start);
    // "a\." names a; the extended form keeps "." as written.
    if (name == "." && !verbatim) {
      // Each round drops at least the dot, so the loop ends; "a\.\." takes two rounds to reach
      // "a".
      rest = rest.substr(0, start);
      continue;
    }
    break;
  }
  if (name.empty() || name == "..") return display_path(path);
  return std::string(name);
}

std::string without_final_dots(std::string_view path) {
  if (is_verbatim(path)) return std::string(path);
  const std::size_t prefix = parse_prefix(path).length;
  std::string_view rest = path;
  bool dropped = false;
  for (;;) {
    std::size_t end = rest.size();
    while (end > prefix && is_sep(rest[end - 1])) --end;
    // Only a "." that is a whole name after a separator: "a." and "C:." are not.
    if (end < prefix + 2 || rest[end - 1] != '.' || !is_sep(rest[end - 2])) break;
    // The separator stays for the next round's test. "C:\." becomes "C:\", where the scan stops at
    // the prefix, and the root survives.
    rest = rest.substr(0, end - 1);
    dropped = true;
  }
  if (!dropped) return std::string(path);
  // The root separator after the prefix stays.
  while (rest.size() > prefix + 1 && is_sep(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

bool same_path(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && is_sep(s.back())) s.remove_suffix(1);
    return s;
  };
  a = trim(a);
  b = trim(b);
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

std::string name_key(std::string_view name) {
  // Folding replaces byte for byte, so the key is as long as the name and non-ASCII letters stay
  // as they are.
  std::string key(name);
  std::ranges::transform(key, key.begin(), fold);
  return key;
}

std::string parent_path(std::string_view path) {
  const bool verbatim = is_verbatim(path);
  auto sep = [verbatim](char c) { return c == '\\' || (!verbatim && c == '/'); };
  // The scans below stop at this length, so a share's server and name are not taken for folders.
  const std::size_t prefix = parse_prefix(path).length;
  std::size_t end = path.size();
  while (end > prefix && sep(path[end - 1])) --end;
  std::size_t start = end;
  while (start > prefix && !sep(path[start - 1])) --start;
  if (start == end) return {};  // no final name
  // Steps back over repeated separators, so "C:\a\\b" gives "C:\a".
  std::size_t cut = start;
  while (cut > prefix && sep(path[cut - 1])) --cut;
  // Nothing but separators can stand between prefix and name here. "C:\a" has its name at 3 and
  // gives "C:\"; a bare name has prefix 0 and gives an empty text.
  if (cut == prefix) {
    if (start == prefix) return std::string(path.substr(0, prefix));  // "C:name"
    return std::string(path.substr(0, prefix + 1));  // keep the root separator
  }
  return std::string(path.substr(0, cut));
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // Either separator at the end of the folder is enough, and an empty folder gives the name alone.
  if (!out.empty() && !is_sep(out.back())) out += '\\';
  out += name;
  return out;
}

}  // namespace ondaria::windows_rules
