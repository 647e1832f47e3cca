#include "ops/extract_zip.hpp"

#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "ops/chunk_copy.hpp"
#include "ops/existing_targets.hpp"
#include "ops/file_workers.hpp"
#include "ops/job_control.hpp"
#include "ops/made_folders.hpp"
#include "ops/plain_target_name.hpp"
#include "ops/source_guard.hpp"
#include "ops/source_removals.hpp"
#include "ops/unchanged_target.hpp"
#include "ops/verify_written.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "text/unicode_text.hpp"
#include "zip/zip_name_rules.hpp"
#include "zip/zip_reader.hpp"

namespace ondaria {

// "." and empty parts are dropped and ".." takes back the part before it,
// since an extended-length name on Windows refuses them rather than
// resolving them ("a/./b.txt" lands in a/b.txt and "a/../d.txt" in d.txt
// everywhere). The safety rule has already made sure no ".." climbs out.
std::vector<std::string> output_parts(std::string_view name) {
  std::vector<std::string> parts;
  for (std::string& part : entry_name_parts(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

namespace {

// What fails on the destination's side while an entry is written (a link
// met, a refused or full disk) names the entry; the reader's own failures
// name it already, and the archive's as a whole need no entry.
Error entry_located(Error error, const std::string& entry_name) {
  error.text = entry_name + ": " + error.text;
  return error;
}

// One entry that failed on its own: said on the spot, after the archive's
// path below its source, and counted for the runner; the rest of the archive
// goes on.
void fail_entry(Job& job, const TargetPath& archive, const Error& error) {
  if (job.stopped()) return;  // a stop is no failure
  const std::string where = archive.size() > 1 ? shown_path(archive) + ": " : std::string();
  emit_log(job.app, failure_line(archive.front(), where + error.text), LogKind::error);
  job.reported_failures.fetch_add(1, std::memory_order_relaxed);
}

using Parts = std::vector<std::string>;

Parts joined(const Parts& folder, const Parts& more) {
  Parts all = folder;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

struct FolderTime {
  Parts parts;
  std::int64_t modified_ns = 0;
};

// Files of an archive are no more open to others than the archive itself;
// folders get the search bit wherever the archive is readable.
struct EntryModes {
  std::uint32_t file = 0666;
  std::uint32_t folder = 0777;
};

EntryModes entry_modes(const fs::SourceStamp& archive) {
  const std::uint32_t readable = archive.mode & 0444;
  return EntryModes{archive.mode & 0666, (archive.mode & 0666) | (readable >> 2)};
}

// What an archive being unpacked says about itself.
struct ArchiveFile {
  EntryModes modes;
  std::optional<fs::FileIdentity> identity;  // never written over by its own entries
};


// What one archive's entries share while they are written on several threads.
struct Unpacking {
  ZipArchive& archive;
  const ArchiveFile& archive_file;
  MadeFolders& made_folders;
  std::mutex& made_folders_mutex;
};

// One file entry, its folder made and entered already by the walk;
// `declared_size` is what the size pass counted for the entry.
struct EntryTask {
  std::uint64_t index = 0;
  std::string name;
  std::uint64_t declared_size = 0;
  Parts folder;
  fs::TargetFolder entered;
  std::string file_name;
};

// The folder the walk entered last: entries of one folder follow each other,
// and each is begun in it by its worker without the tree's lock.
struct EnteredFolder {
  Parts parts;
  fs::FileIdentity identity;
  fs::TargetFolder handle;
};

Status write_entry(Job& job, ChunkBuffer& buffer, Unpacking& unpacking, const EntryTask& entry) {
  ZipArchive& archive = unpacking.archive;
  const ArchiveFile& archive_file = unpacking.archive_file;
  const EntryModes& modes = archive_file.modes;
  const std::uint64_t index = entry.index;
  const std::string& name = entry.name;
  const std::uint64_t declared_size = entry.declared_size;
  const Parts& folder = entry.folder;
  const std::string& file_name = entry.file_name;

  const std::string text = entry_progress_text(name);
  job.say_progress(text);

  auto data = archive.open_data(index);
  if (!data) return fail(data.error());
  const bool replacing = job.on_existing != OnExisting::skip;
  const std::optional<std::int64_t> entry_time = data->modified_ns();
  // Under "changed", a file with the entry's size and time is the entry already.
  if (job.on_existing == OnExisting::changed && entry_time) {
    auto there = job.tree().placed_file(folder, file_name);
    if (there && *there && unchanged_target(declared_size, *entry_time, (*there)->size, (*there)->modified_ns)) {
      keep_existing(job, joined(folder, {file_name}), declared_size);
      return {};
    }
  }
  auto pending = job.tree().begin_file_in(entry.entered, file_name, modes.file, replacing);
  if (!pending && fs::is_target_exists(pending.error())) {
    keep_existing(job, joined(folder, {file_name}), declared_size);
    return {};
  }
  if (!pending) return fail(entry_located(pending.error(), name));
  // An entry named as the archive itself (or another source of the job),
  // unpacked beside it, would replace what is still being read.
  if (const auto& there = pending->replaces()) {
    if (there == archive_file.identity) return fail(entry_located(plain_error(std::string(kTargetIsSource)), name));
    if (job.guard && job.guard->is_job_source(*there))
      return fail(entry_located(plain_error(std::string(kTargetIsOtherSource)), name));
  }
  // A damaged entry leaves nothing behind: its unfinished file goes.
  bool read_failed = false;
  const ChunkReader read = [&data, &read_failed](std::span<std::byte> chunk) {
    auto got = data->read(chunk);
    read_failed = !got;
    return got;
  };
  if (auto copied = copy_chunks(job, buffer, read, pending->file(), text); !copied)
    return fail(read_failed || job.stopped() ? copied.error() : entry_located(copied.error(), name));
  if (job.verify)
    if (auto verified = verify_entry(job, buffer, pending->file(), data->declared_crc(), text, name); !verified)
      return fail(verified.error());
  // The archive's time for the file, given before it takes its name.
  if (auto committed = pending->commit(entry_time, false, replacing); !committed) {
    if (!fs::is_target_exists(committed.error())) return fail(entry_located(committed.error(), name));
    keep_existing(job, joined(folder, {file_name}), 0);  // its chunks were counted as they were read
  } else {
    job.totals.file_done();
  }
  std::lock_guard lock(unpacking.made_folders_mutex);
  unpacking.made_folders.holds_file(folder);
  return {};
}

// The entry's folders, made on the walk's thread in the archive's order
// (a folder exists before its entries); the name's own failures first.
Result<EntryTask> prepare_entry(Job& job, Unpacking& unpacking, std::uint64_t index, const ZipEntry& entry,
                                const Parts& output_folder, std::optional<EnteredFolder>& last) {
  // A name of no parts at all (".", "", "./.") names the output folder
  // itself: no file to write, and only this entry fails.
  const Parts parts = output_parts(entry.name);
  if (parts.empty()) return fail(plain_error(escape_for_display(entry.name) + ": " + std::string(kNamesNoFile)));
  Parts path = joined(output_folder, parts);
  std::string file_name = std::move(path.back());
  path.pop_back();
  std::unique_lock lock(unpacking.made_folders_mutex);
  auto made = unpacking.made_folders.create(job.tree(), path, unpacking.archive_file.modes.folder);
  lock.unlock();
  if (!made) return fail(entry_located(made.error(), entry.name));
  // The same folder as the entry before, unless it was made anew meanwhile.
  if (!last || last->parts != path || last->identity != made->identity) {
    last.reset();
    auto entered = job.tree().enter(path);
    if (!entered) return fail(entry_located(entered.error(), entry.name));
    last = EnteredFolder{path, made->identity, std::move(*entered)};
  }
  return EntryTask{index, entry.name, entry.size, std::move(path), last->handle, std::move(file_name)};
}

// An entry's target as one key, letters folded to lower case.
std::string folded_key(const EntryTask& task) {
  std::string key;
  for (const std::string& part : task.folder) (key += part) += '/';
  key += task.file_name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Waits for the entries handed over before what they use goes.
class EntriesInFlight {
 public:
  explicit EntriesInFlight(FileWorkers& workers) : workers_(workers) {}
  ~EntriesInFlight() { workers_.wait_all(); }
  EntriesInFlight(const EntriesInFlight&) = delete;
  EntriesInFlight& operator=(const EntriesInFlight&) = delete;

 private:
  FileWorkers& workers_;
};

Status unpack(Job& job, const std::string& archive_path, const fs::SourceFile& archive_source, const TargetPath& target,
              MadeFolders& made_folders) {
  Parts output_folder = target;
  const std::optional<std::string> output_name = OperationPlan::output_folder_name(output_folder.back());
  if (!output_name) return fail(plain_error(std::string(kNoOutputFolderName)));
  // "CON.zip" or "aux.txt.zip" would unpack into a device's name.
  if (auto held = check_target_name(*output_name); !held) return fail(held.error());
  output_folder.back() = *output_name;
  emit_log(job.app, "Descomprimiendo archivo: " + display_name(archive_path), LogKind::info);

  fs::SourceStamp stamp;
  auto file = job.source->open_file(archive_source, stamp);
  // Something else in the archive's place: not even its output folder is made.
  if (!file && fs::is_source_changed(file.error())) return fail(source_error(file.error(), target));
  const ArchiveFile about = file ? ArchiveFile{entry_modes(stamp), stamp.identity} : ArchiveFile{};
  const EntryModes& modes = about.modes;
  auto made = job.tree().create_folders(output_folder, modes.folder);
  if (!made) return fail(made.error());
  if (made->created) made_folders.note(output_folder, made->identity);
  if (!file) return fail(file.error());
  // The directory the size pass read, when the file is still the one it read.
  std::optional<ZipArchive> read = job.read_archives.take(stamp);
  Result<ZipArchive> archive = read ? Result<ZipArchive>(std::move(*read))
                                    : ZipArchive::open(std::move(*file), job.unmarked_names);
  if (!archive) return fail(archive.error());

  // Folder entries get their time once every entry is in: a file written
  // into a folder later would change it.
  std::vector<FolderTime> folder_times;
  std::unordered_set<std::string> handed_over;  // every file target handed to the workers so far
  std::mutex made_folders_mutex;
  Unpacking unpacking{*archive, about, made_folders, made_folders_mutex};
  FileWorkers& workers = *job.workers;
  const EntriesInFlight in_flight(workers);
  std::optional<EnteredFolder> entered;
  const std::uint64_t count = archive->entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    if (job.stops_here()) return fail(stopped_error());
    auto entry = archive->entry(i);
    if (!entry) {
      fail_entry(job, target, entry.error());
      continue;
    }
    if (entry->refused) {
      fail_entry(job, target, *entry->refused);
      continue;
    }
    if (!safe_entry_path(entry->name)) {
      emit_log(job.app, "Entrada ZIP omitida por seguridad: " + entry->name, LogKind::unsafe_entry);
      continue;
    }
    if (is_folder_entry(entry->name)) {
      Parts folder = joined(output_folder, output_parts(entry->name));
      if (auto made = job.tree().create_folders(folder, modes.folder); !made) {
        fail_entry(job, target, entry_located(made.error(), entry->name));
        continue;
      }
      if (auto modified = archive->modified_ns(i)) folder_times.push_back({std::move(folder), *modified});
      continue;
    }
    auto task = prepare_entry(job, unpacking, i, *entry, output_folder, entered);
    if (!task) {
      fail_entry(job, target, task.error());
      continue;
    }
    // An archive may name one file twice: the later entry is the one that
    // stays, as when entries are written one after another, so it waits for
    // the earlier one. Letter case is ignored (ASCII only), as on the file
    // systems that ignore it.
    if (!handed_over.insert(folded_key(*task)).second) workers.wait_all();
    const std::uint64_t bytes = task->declared_size;
    workers.run([&job, &unpacking, &target, task = std::move(*task)](ChunkBuffer& buffer) {
      Status wrote = fail(plain_error("error interno inesperado"));
      try {
        wrote = write_entry(job, buffer, unpacking, task);
      } catch (const std::exception& e) {
        wrote = fail(plain_error(std::string("error interno: ") + e.what()));
      } catch (...) {
      }
      if (!wrote) fail_entry(job, target, wrote.error());
    }, bytes);
  }
  workers.wait_all();
  if (job.stopped()) return fail(stopped_error());
  // Where the platform allows; a folder's own time is not worth failing an archive.
  for (const FolderTime& folder : folder_times)
    (void)job.tree().finish_folder(folder.parts, folder.modified_ns, std::nullopt);
  return {};
}

}  // namespace

Status extract_zip(Job& job, const std::string& archive_path, const fs::SourceFile& file, const TargetPath& target) {
  MadeFolders made_folders;
  auto done = unpack(job, archive_path, file, target, made_folders);
  // An archive stopped halfway leaves no empty folder made on the way to an
  // entry it did not write; folders the archive itself holds stay.
  if (!done && job.stopped()) made_folders.remove_empty(job.tree());
  return done;
}

}  // namespace ondaria
