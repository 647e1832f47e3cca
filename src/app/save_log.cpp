/*
 * Saves the log lines as one text file. The path is made absolute and split into folder and name,
 * the whole text is built in memory, and then the file is written, committed, and its folder made
 * durable, in that order. Each failure returns before the next step, with the path in its text.
 */
#include "app/save_log.hpp"

#include <span>

#include "paths/long_path.hpp"
#include "platform/line_end.hpp"
#include "platform/target_tree.hpp"

namespace ondaria {
namespace {

std::string failed_at(const std::string& path, const std::string& text) {
  return "No se pudo guardar el registro en " + display_path(path) + ": " + text;
}

}  // namespace

std::expected<void, std::string> save_log(const std::string& path, const std::vector<std::string>& lines) {
  // An empty path and one of only spaces and tabs both give npos here.
  if (path.find_first_not_of(" \t") == std::string::npos)
    return std::unexpected(std::string("No se ha indicado donde guardar el registro."));
  auto absolute = absolute_path(path);
  // There is no absolute path yet, so the error shows the path as given.
  if (!absolute) return std::unexpected(failed_at(path, absolute.error().text));
  const std::string name = display_name(*absolute);
  if (name.empty()) return std::unexpected(failed_at(*absolute, "no es un nombre de archivo"));

  // The file is begun in its folder as a job begins its files: never
  // through a link, and in place only once whole.
  auto folder = fs::TargetTree::open(to_long_path(parent_path(*absolute)));
  if (!folder) return std::unexpected(failed_at(*absolute, folder.error().text));
  auto file = folder->begin_file({}, name);
  if (!file) return std::unexpected(failed_at(*absolute, file.error().text));

  const std::string_view line_end = system_line_end();
  std::string text;
  // Sized first so that the text is allocated once: "ab" and "c" with a one-byte line end reserve
  // 3 + 2 = 5 bytes. No lines at all give an empty file.
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + line_end.size();
  text.reserve(size);
  for (const auto& line : lines) text.append(line).append(line_end);

  if (auto wrote = file->file().write(std::as_bytes(std::span(text))); !wrote)
    return std::unexpected(failed_at(*absolute, wrote.error().text));
  if (auto placed = file->commit(std::nullopt, true); !placed)
    return std::unexpected(failed_at(*absolute, placed.error().text));
  if (auto durable = folder->make_durable(); !durable)
    return std::unexpected(failed_at(*absolute, durable.error().text));
  return {};
}

}  // namespace ondaria
