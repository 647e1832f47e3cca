/*
 * Carries out the drive commands through a DrivePlatform and turns each failure into a message.
 * Commands that take a letter first put it through normalize_drive_letter, so the platform is
 * handed only the "Z:" form. A platform command can fail in two ways, and both are checked: the
 * call may return an error, or the child may end with a nonzero exit code. Nothing is remembered
 * between calls; mappings are read from the platform again when needed.
 */
#include "drives/shortcut_commands.hpp"

#include "drives/command_failure.hpp"
#include "drives/drive_letter.hpp"
#include "drives/free_letters.hpp"
#include "drives/subst_listing.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {

// A listing that fails makes the whole status fail, and the free letters already found are dropped
// with it.
std::expected<VirtualDriveStatus, std::string> get_virtual_drive_status(DrivePlatform& platform) {
  auto letters = free_drive_letters(platform);
  auto mappings = query_subst_mappings(platform);
  if (!mappings) return std::unexpected(mappings.error());
  return VirtualDriveStatus{std::move(letters), std::move(*mappings)};
}

std::expected<DriveMapping, std::string> create_virtual_drive(DrivePlatform& platform,
                                                              const VirtualDriveRequest& request) {
  auto letter = normalize_drive_letter(request.letter);
  if (!letter) return std::unexpected(letter.error());

  // The folder text is taken as sent: a name may really begin or end in blanks.
  auto absolute = absolute_path(request.target);
  if (!absolute) return std::unexpected(absolute.error().text);
  // The long form serves only this lookup; the display form made below is what gets compared with
  // the listing and passed to map.
  auto attributes = fs::attributes(to_long_path(*absolute));
  if (!attributes) return std::unexpected(attributes.error().text);
  if (attributes->kind != fs::EntryKind::folder) return std::unexpected("La ruta seleccionada no es una carpeta.");
  std::string target = display_path(*absolute);

  // The listing comes before the root probe: a letter already mapped onto this
  // folder answers its root too, and asking twice must succeed.
  auto mappings = query_subst_mappings(platform);
  if (!mappings) return std::unexpected(mappings.error());
  // With Z: listed on C:\data, asking for C:\data again returns the listed entry, while asking for
  // C:\other is refused before map is called.
  if (auto listed = find_mapping(*mappings, *letter)) {
    if (same_path(listed->target, target)) return *listed;
    return std::unexpected("La unidad " + *letter + " ya apunta a otra carpeta: " + listed->target);
  }
  // Catches a letter taken by something the listing doesn't show, such as a real disk.
  if (platform.root_answers(platform.root_of(*letter)))
    return std::unexpected("La unidad " + *letter + " ya esta en uso.");

  auto output = platform.map(*letter, target);
  if (!output) return std::unexpected(output.error().text);
  if (output->exit_code != 0) return std::unexpected(command_failure_message("No se pudo crear la unidad virtual", *output));
  return DriveMapping{*letter, target};
}

std::expected<void, std::string> open_virtual_drive(DrivePlatform& platform, std::string_view letter_text) {
  auto letter = normalize_drive_letter(letter_text);
  if (!letter) return std::unexpected(letter.error());
  std::string root = platform.root_of(*letter);
  if (!platform.root_answers(root)) return std::unexpected("La unidad " + *letter + " no existe o no esta disponible.");
  auto opened = platform.open_root(root);
  if (!opened) return std::unexpected(opened.error().text);
  // The expected holds an optional output. When there is none, no exit code exists to judge and
  // the open counts as done.
  if (*opened && (*opened)->exit_code != 0)
    return std::unexpected(command_failure_message("No se pudo abrir la unidad virtual", **opened));
  return {};
}

std::expected<void, std::string> remove_virtual_drive(DrivePlatform& platform, std::string_view letter_text) {
  auto letter = normalize_drive_letter(letter_text);
  if (!letter) return std::unexpected(letter.error());
  // The root isn't probed first, so a mapping whose folder no longer answers still gets as far as
  // unmap.
  auto output = platform.unmap(*letter);
  if (!output) return std::unexpected(output.error().text);
  if (output->exit_code != 0) return std::unexpected(command_failure_message("No se pudo quitar la unidad virtual", *output));
  return {};
}

std::expected<std::string, std::string> get_drive_root(DrivePlatform& platform, std::string_view letter_text) {
  auto letter = normalize_drive_letter(letter_text);
  if (!letter) return std::unexpected(letter.error());
  // Also answers for a letter that isn't mapped, since the root is neither probed nor looked up in
  // the listing.
  return platform.root_of(*letter);
}

}  // namespace ondaria
