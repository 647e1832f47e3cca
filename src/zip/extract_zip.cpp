#include "zip/extract_zip.hpp"

#include <cstddef>
#include <span>
#include <vector>

#include "ops/write_buffer.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "zip/zip_name_rules.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {
namespace {

constexpr std::size_t kChunkSize = 1048576;

// The name's parts that name something: "." and empty parts are dropped, since
// an extended-length name on Windows refuses them rather than skipping them
// ("a/./b.txt" must land in a/b.txt everywhere). ".." stays as written.
std::vector<std::string> output_parts(std::string_view name) {
  std::vector<std::string> parts;
  for (std::string& part : entry_name_parts(name))
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
  return parts;
}

// The output folder joined with the entry name, each "/" or "\" of the name
// becoming the system's own separator.
std::string output_path(const std::string& folder, std::string_view name) {
  std::string path = folder;
  for (const std::string& part : output_parts(name)) path = join_path(path, part);
  return path;
}

// Parent of a path built by output_path.
std::string entry_parent_path(const std::string& folder, std::string_view name) {
  auto parts = output_parts(name);
  if (!parts.empty()) parts.pop_back();
  std::string path = folder;
  for (const std::string& part : parts) path = join_path(path, part);
  return path;
}

Status write_entry(const AppHandle& app, ZipArchive& archive, std::uint64_t index, const std::string& name,
                   const std::string& output_folder, ProgressTotals& totals) {
  if (auto made = fs::create_folders(to_long_path(entry_parent_path(output_folder, name))); !made) return made;

  const std::string text = entry_progress_text(name);
  emit_progress(app, totals.processed_bytes, totals.total_bytes, text);

  auto data = archive.open_data(index);
  if (!data) return fail(data.error());
  auto file = fs::create_or_truncate(to_long_path(output_path(output_folder, name)));
  if (!file) return fail(file.error());
  WriteBuffer writer(*file);

  std::vector<std::byte> chunk(kChunkSize);
  for (;;) {
    auto got = data->read(chunk);
    if (!got) {
      // The partial file keeps everything received before the failure.
      (void)writer.flush();
      return fail(got.error());
    }
    if (*got == 0) break;
    if (auto wrote = writer.write(std::span<const std::byte>(chunk.data(), *got)); !wrote) return wrote;
    totals.processed_bytes = saturating_add(totals.processed_bytes, *got);
    emit_progress(app, totals.processed_bytes, totals.total_bytes, text);
  }
  if (auto flushed = writer.flush(); !flushed) return flushed;
  return file->close();
}

}  // namespace

Status extract_zip(const AppHandle& app, const std::string& archive_path, const std::string& target,
                   OperationKind /*kind*/, ProgressTotals& totals) {
  const std::string output_folder = without_extension(target);
  emit_log(app, "Descomprimiendo archivo: " + display_name(archive_path));

  if (auto made = fs::create_folders(to_long_path(output_folder)); !made) return made;
  auto file = fs::open_for_reading(to_long_path(archive_path));
  if (!file) return fail(file.error());
  auto archive = ZipArchive::open(std::move(*file));
  if (!archive) return fail(archive.error());

  const std::uint64_t count = archive->entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    auto entry = archive->entry(i);
    if (!entry) return fail(entry.error());
    if (!safe_entry_path(entry->name)) {
      emit_log(app, "Entrada ZIP omitida por seguridad: " + entry->name);
      continue;
    }
    if (is_folder_entry(entry->name)) {
      if (auto made = fs::create_folders(to_long_path(output_path(output_folder, entry->name))); !made) return made;
      continue;
    }
    if (auto wrote = write_entry(app, *archive, i, entry->name, output_folder, totals); !wrote) return wrote;
  }
  return {};
}

}  // namespace ondaria
