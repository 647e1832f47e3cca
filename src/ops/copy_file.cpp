#include <memory>
#include <optional>
#include <span>

#include "ops/existing_targets.hpp"
#include "ops/file_data_copy.hpp"
#include "ops/job_control.hpp"
#include "ops/operation_steps.hpp"
#include "ops/plain_target_name.hpp"
#include "ops/source_guard.hpp"
#include "ops/unchanged_target.hpp"
#include "ops/verify_while_copying.hpp"
#include "ops/verify_written.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"

namespace ondaria {

Result<OpenedSource> open_source_file(Job& job, const std::string& source, const fs::SourceFile& file,
                                      const TargetPath& target) {
  // Only a source reached through the extended form carries such a name; its
  // copy would be one more file no ordinary program can open.
  if (auto held = check_target_name(target.back()); !held) return fail(held.error());
  fs::SourceStamp stamp;
  auto in = job.source->open_file(file, stamp);
  if (!in) return fail(source_error(in.error(), target));
  return OpenedSource{source, file, job.source, std::move(*in), stamp, target, {}};
}

Result<FileOutcome> write_copy(Job& job, ChunkBuffer& buffer, OpenedSource& opened) {
  const std::string name = display_name(opened.path);
  const TargetPath& target = opened.target;
  const fs::SourceStamp& stamp = opened.stamp;
  job.say_progress(name);

  const fs::TargetParts folder = std::span(target).first(target.size() - 1);
  const bool replacing = job.on_existing != OnExisting::skip;
  const bool moving = job.plan.removes_sources();
  // Under move, a target this job put in place is neither replaced nor
  // called kept: its own source is gone already.
  const auto put_here_by_this_job = [&](const std::optional<fs::FileIdentity>& there) {
    if (!moving) return false;
    auto lock = job.written.lock();
    return (there && job.written.files().contains(*there)) || job.written.files().wrote_at(target);
  };
  // `uncounted`: the file's bytes when no chunk of it has been counted yet.
  const auto taken = [&](std::uint64_t uncounted) -> Result<FileOutcome> {
    if (put_here_by_this_job(std::nullopt)) return fail(written_by_this_job(target));
    return keep_existing(job, target, uncounted);
  };
  // Under "changed", a target with the source's size and time is the same
  // file already; one that cannot be looked at is replaced, or fails as any
  // other would.
  if (job.on_existing == OnExisting::changed) {
    auto there = job.tree().placed_file(folder, target.back());
    if (there && *there && unchanged_target(stamp.size, stamp.modified_ns, (*there)->size, (*there)->modified_ns))
      return taken(stamp.size);
  }
  auto pending = opened.target_folder
                     ? job.tree().begin_file_in(opened.target_folder, target.back(), stamp.mode, replacing)
                     : job.tree().begin_file(folder, target.back(), stamp.mode, replacing);
  if (!pending && fs::is_target_exists(pending.error())) return taken(stamp.size);
  if (!pending) return fail(pending.error());
  // Putting the copy in place would replace the source itself.
  if (pending->replaces() == stamp.identity) return fail(plain_error(std::string(kTargetIsSource)));
  // Nor another source, before or after its own turn.
  if (pending->replaces() && job.guard && job.guard->is_job_source(*pending->replaces()))
    return fail(plain_error(std::string(kTargetIsOtherSource)));
  if (pending->replaces() && put_here_by_this_job(pending->replaces())) return fail(written_by_this_job(target));
  fs::File& out = pending->file();
  // Under extract only files that are no archive by name come here; the
  // user asked to unpack, so the log says why this one is copied instead.
  if (job.plan.says_copied_instead()) emit_log(job.app, std::string(kCopiedNotZip) + name, LogKind::not_zip);

  // A large file is checked as it is written; any other after.
  bool verified_as_copied = false;
  if (job.verify) {
    auto as_copied = verifies_while_copying(opened.in, stamp);
    if (!as_copied) return fail(as_copied.error());
    verified_as_copied = *as_copied;
  }
  if (auto copied = verified_as_copied
                        ? copy_verifying(job, buffer, opened.in, out, name, display_path(opened.path))
                        : copy_file_data(job, buffer, opened.in, out, stamp, name);
      !copied)
    return fail(copied.error());
  // A file written to meanwhile gave a mix of old and new bytes: not a copy.
  // The unfinished target goes with `pending`.
  auto after = fs::stamp_of(opened.in);
  if (!after) return fail(after.error());
  if (after->size != stamp.size || after->modified_ns != stamp.modified_ns)
    return fail(plain_error(std::string(kSourceChangedWhileCopied) + display_path(opened.path)));
  // Checked before it takes its name: a copy that reads back otherwise
  // goes with `pending`, and under move its source stays.
  if (job.verify && !verified_as_copied)
    if (auto verified = verify_copy(job, buffer, opened.in, out, name, display_path(opened.path)); !verified)
      return fail(verified.error());
  (void)opened.in.close();

  // The file keeps its identity when it takes the target's name.
  std::optional<fs::SourceStamp> written;
  if (moving) {
    auto own = fs::stamp_of(out);
    if (!own) return fail(own.error());
    written = *own;
  }
  {
    // Under move, the look at what this job wrote and the placing are one
    // step: two sources reaching one target on other threads never both land.
    std::unique_lock<std::mutex> lock;
    if (moving) {
      lock = job.written.lock();
      if (job.written.files().wrote_at(target)) return fail(written_by_this_job(target));
    }
    if (auto committed = pending->commit(stamp.modified_ns, moving, replacing); !committed) {
      if (lock) lock.unlock();
      if (fs::is_target_exists(committed.error())) return taken(0);
      return fail(committed.error());
    }
    if (written) job.written.files().add(written->identity, target);
  }
  job.totals.file_done();
  if (written) {
    // What the copy is once in place (its time as the file system keeps
    // it), for the look just before its source is deleted; a file already
    // not ours by then leaves its source where it is.
    auto placed = job.tree().placed_file(folder, target.back());
    if (placed && *placed && (*placed)->identity == written->identity) *written = **placed;
    job.removals().delete_file(opened.tree, opened.file, stamp, WrittenCopy{target, *written}, shown_path(target));
  }

  emit_log(job.app, "Procesado: " + name, LogKind::item);
  return FileOutcome::written;
}

Result<FileOutcome> copy_file(Job& job, ChunkBuffer& buffer, const std::string& source, const fs::SourceFile& file,
                              const TargetPath& target) {
  auto opened = open_source_file(job, source, file, target);
  if (!opened) {
    // Said as the copy itself would have said it before failing.
    job.say_progress(display_name(source));
    return fail(opened.error());
  }
  return write_copy(job, buffer, *opened);
}

}  // namespace ondaria
