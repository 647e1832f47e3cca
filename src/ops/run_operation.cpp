#include "ops/run_operation.hpp"

#include <exception>
#include <cstdint>

#include "ops/destination_folders.hpp"
#include "ops/file_workers.hpp"
#include "ops/in_place_jobs.hpp"
#include "ops/job_end.hpp"
#include "ops/job_control.hpp"
#include "ops/operation_plan.hpp"
#include "ops/operation_steps.hpp"
#include "ops/source_guard.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "platform/locale.hpp"

namespace ondaria {
namespace {

constexpr std::string_view kNothingToDo = "No se encontraron datos validos para procesar.";

void fatal(const AppHandle& app, std::string_view message, const ProgressTotals& totals = {}) {
  end_fatally(app, message, totals.files_done, totals.written_bytes(), totals.verified_files);
}

std::string summary(std::uint32_t successes, std::uint32_t errors) { return summary_line(successes, errors); }

void stopped(const AppHandle& app, std::uint32_t successes, std::uint32_t errors, const ProgressTotals& totals,
             std::span<const std::string> failed = {}) {
  end_stopped(app, successes, errors, totals.files_done, totals.written_bytes(), totals.verified_files, failed);
}

// One top-level source of the processing pass; the error is what the log shows.
Result<FileOutcome> process_source(Job& job, const std::string& source, const std::string& destination,
                                   const SourceGuard& guard) {
  const TargetPath target{display_name(source)};
  auto tree = fs::SourceTree::open(to_long_path(source));
  if (!tree) return fail(source_error(tree.error(), target));
  const fs::EntryKind kind = tree->root().kind;
  if (auto allowed = guard.check(source, join_path(destination, target.front()), kind, job.plan); !allowed)
    return fail(allowed.error());
  job.source = std::make_shared<fs::SourceTree>(std::move(*tree));
  Result<FileOutcome> done = FileOutcome::written;
  switch (kind) {
    case fs::EntryKind::folder:
      if (auto walked = process_folder(job, source, target); !walked) done = fail(walked.error());
      break;
    case fs::EntryKind::file: done = process_file(job, source, job.source->root_file(), target); break;
    default:
      // Nothing to do for anything else (a FIFO, a device), but it is said.
      emit_log(job.app, std::string(kSpecialLeftOut) + target.front(), LogKind::special);
      break;
  }
  // What was copied before a failure is still moved: nothing done is undone.
  auto settled = job.removals().settle();
  job.source.reset();
  if (!done) return done;
  if (!settled) return fail(settled.error());
  return done;
}

// The whole job; run_with_controls guards it.
void run_job(const AppHandle& app, const OperationRequest& request, const JobControls& controls) {
  const std::stop_token& stop = controls.stop;
  // Stopped while it waited: it ends without having begun.
  if (stop.stop_requested()) return stopped(app, 0, 0, {});
  const OperationPlan* plan = OperationPlan::named(request.operation);
  if (!plan) return fatal(app, "Operacion no soportada: " + request.operation);
  // Deleting and scanning write nowhere: their steps are their own.
  if (!plan->uses_destination())
    return plan->deletes() ? run_delete(app, request, controls, *plan) : run_scan(app, request, controls, *plan);

  const auto destination = absolute_path(request.destination);
  if (!destination) return fatal(app, destination.error().text);

  emit_log(app, kMeasuring, LogKind::info);
  emit_progress(app, 0, 0, kMeasuring, 0);
  if (request.sources.empty()) return fatal(app, kNothingToDo);

  Job job(app, *plan, stop, controls.seams, controls.pause);
  job.on_existing = request.on_existing;
  job.verify = request.verify;
  // Decided once: both passes must read every archive's names alike.
  job.unmarked_names = users_oem_code_page();
  std::uint64_t total_bytes = 0;
  std::uint64_t total_files = 0;
  std::vector<std::string> absolute_sources;
  for (const auto& source : request.sources) {
    if (job.stops_here()) return stopped(app, 0, 0, {});
    auto absolute = absolute_source(source);
    if (!absolute) return fatal(app, absolute.error().text);
    absolute_sources.push_back(*absolute);
    auto size = measure_source(*absolute, plan->kind(), job.unmarked_names, stop, &job.read_archives);
    if (!size && job.stopped()) return stopped(app, 0, 0, {});
    if (!size) {
      // Among many sources and deep trees the system's text alone does not say where.
      emit_log(app, std::string(kUnreadableInSizePass) + display_path(size.error().path), LogKind::error);
      return fatal(app, size.error().error.text);
    }
    total_bytes = saturating_add(total_bytes, size->bytes);
    total_files = saturating_add(total_files, size->files);
  }
  if (total_bytes == 0) return fatal(app, kNothingToDo);
  // Under verification the bar covers the writing and the reading back.
  job.totals.set_totals(request.verify ? saturating_add(total_bytes, total_bytes) : total_bytes, total_files);

  auto made = DestinationFolders::create(*destination);
  if (!made) return fatal(app, made.error().text);
  auto tree = fs::TargetTree::open(to_long_path(*destination));
  if (!tree) return fatal(app, tree.error().text);
  emit_log(app, "Tamano total a procesar: " + megabytes(total_bytes) + " MB", LogKind::info);

  job.open_target(std::move(*tree));
  const SourceGuard guard = SourceGuard::for_destination(*destination, absolute_sources);
  job.guard = &guard;
  // A file kept in the source because its copy went is said as it is met.
  job.removals().on_file_failure([&job](std::string_view source_name, std::string_view text) {
    emit_log(job.app, failure_line(source_name, text), LogKind::error);
    job.reported_failures.fetch_add(1, std::memory_order_relaxed);
  });
  // Declared after the job: every task has ended before the job goes.
  FileWorkers workers(job.verify ? controls.options.verifying_workers : controls.options.workers, job.own_chunk);
  job.workers = &workers;

  std::uint32_t successes = 0;
  std::uint32_t errors = 0;
  // Named in the finished event, so the page can try them again.
  std::vector<std::string> failed;
  const auto failure = [&](const std::string& source) {
    ++errors;
    failed.push_back(source);
  };
  // The folders below are already taken back by the step that made them.
  const auto stop_here = [&] {
    made->remove_empty();
    stopped(app, successes, errors, job.totals.now(), failed);
  };
  for (const auto& source : request.sources) {
    if (job.stops_here()) return stop_here();
    auto absolute = absolute_source(source);
    if (!absolute) return fatal(app, absolute.error().text, job.totals.now());
    if (!fs::attributes(to_long_path(*absolute))) {
      failure(source);
      emit_log(app, "Error: el origen no existe: " + display_path(*absolute), LogKind::error);
      continue;
    }
    const std::uint32_t reported_before = job.reported_failures;
    auto done = process_source(job, *absolute, *destination, guard);
    // Files below a folder that failed on their own were said as they came;
    // the source counts once.
    const bool failed_below = job.reported_failures != reported_before;
    if (!done && job.stopped()) {
      // The source in hand is neither done nor failed: it was stopped.
      if (failed_below) failure(source);
      return stop_here();
    }
    if (!done) {
      failure(source);
      emit_log(app, failure_line(display_name(*absolute), done.error().text), LogKind::error);
    } else if (failed_below) {
      failure(source);
    } else if (*done == FileOutcome::written) {
      ++successes;
    }  // a file kept as asked is neither
  }

  const ProgressTotals totals = job.totals.now();
  emit_progress(app, totals.processed_bytes, totals.total_bytes, "Completado", totals.files_done, totals.total_files,
                totals.kept_bytes, totals.kept_files);
  emit_log(app, summary(successes, errors), LogKind::summary);
  // A job that kept every file as it was asked to did what it was asked.
  const bool success = errors == 0 && (successes >= 1 || totals.kept_files >= 1);
  emit_finished(app, success, totals.files_done, totals.written_bytes(), totals.verified_files, failed);
}

// The whole job. Nothing a job meets may end the process without a word: an
// unexpected throw (memory exhausted, a library's own) ends the job as a
// fatal error, said before its thread takes the next job.
void run_with_controls(const AppHandle& app, const OperationRequest& request, const JobControls& controls) {
  try {
    run_job(app, request, controls);
  } catch (const std::exception& e) {
    fatal(app, std::string("error interno: ") + e.what());
  } catch (...) {
    fatal(app, "error interno inesperado");
  }
}
}  // namespace

void run_operation(AppHandle app, OperationRequest request, const JobControls& controls) {
  run_with_controls(app, request, controls);
}

void run_operation(AppHandle app, OperationRequest request) { run_with_controls(app, request, JobControls{}); }

}  // namespace ondaria
