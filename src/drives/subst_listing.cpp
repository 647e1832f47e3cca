/*
 * Turns the text of the platform's mapping command into DriveMapping records. query_subst_mappings
 * runs the command and decodes its output, parse_subst_listing cuts that into lines, and
 * parse_subst_line accepts or drops each one. Dropped lines raise no error, so headings or blank
 * lines in the output do no harm. Letters come out in the canonical form, which is what
 * find_mapping is usually asked for.
 */
#include "drives/subst_listing.hpp"

#include "drives/command_failure.hpp"
#include "drives/drive_letter.hpp"
#include "platform/drives.hpp"
#include "text/unicode_text.hpp"

namespace ondaria {

std::optional<DriveMapping> parse_subst_line(std::string_view line, ListedTarget form) {
  // The first arrow splits the line, so a later "=>" stays part of the target.
  auto arrow = line.find("=>");
  if (arrow == std::string_view::npos) return std::nullopt;

  std::string_view drive = trim_unicode_white_space(line.substr(0, arrow));
  // The listing writes the root followed by its own colon ("Z:\:"). Left on,
  // that colon would hide the backslash from the letter rule and every real
  // line would be refused.
  if (drive.ends_with("\\:")) drive.remove_suffix(1);
  auto letter = normalize_drive_letter(drive);
  if (!letter) return std::nullopt;

  std::string_view target = line.substr(arrow + 2);
  // The exact form keeps blanks that belong to a folder's name: "=>  a " gives " a ", where the
  // trimmed form gives "a".
  if (form == ListedTarget::trimmed) {
    target = trim_unicode_white_space(target);
  } else if (target.starts_with(' ')) {
    target.remove_prefix(1);
  }
  if (target.empty()) return std::nullopt;
  return DriveMapping{*letter, std::string(target)};
}

std::vector<DriveMapping> parse_subst_listing(std::string_view text, ListedTarget form) {
  std::vector<DriveMapping> mappings;
  while (true) {
    auto end = text.find('\n');
    // Without a newline, end is npos and substr takes all that is left, so an unterminated last
    // line is parsed too. After a final newline the empty remainder has no arrow and is dropped.
    std::string_view line = text.substr(0, end);
    // Only a CR that stands before a newline is part of the line end; elsewhere it is left to the
    // line parser.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto mapping = parse_subst_line(line, form)) mappings.push_back(std::move(*mapping));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return mappings;
}

std::expected<std::vector<DriveMapping>, std::string> query_subst_mappings(DrivePlatform& platform) {
  auto output = platform.list_mappings();
  if (!output) return std::unexpected(output.error().text);
  if (output->exit_code != 0) return std::unexpected(command_failure_message("No se pudo consultar subst", *output));
  return parse_subst_listing(decode_utf8_lossy(output->stdout_bytes),
                             platform.listing_targets_exact() ? ListedTarget::exact : ListedTarget::trimmed);
}

std::optional<DriveMapping> find_mapping(std::span<const DriveMapping> mappings, std::string_view letter) {
  // Folds A to Z by hand, so the locale plays no part and other bytes must match exactly.
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& mapping : mappings) {
    const std::string& have = mapping.letter;
    if (have.size() != letter.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < have.size() && equal; ++i) equal = fold(have[i]) == fold(letter[i]);
    // Returned as a copy, so the result stays valid after the list is gone.
    if (equal) return mapping;
  }
  return std::nullopt;
}

}  // namespace ondaria
