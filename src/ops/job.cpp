/*
 * Reads the shared counters once per event, so its figures come from one now() call.
 */
#include "ops/job.hpp"

namespace ondaria {

void Job::say_progress(std::string_view text) const {
  const ProgressTotals now = totals.now();
  emit_progress(app, now.processed_bytes, now.total_bytes, text, now.files_done, now.total_files, now.kept_bytes,
                now.kept_files);
}

}  // namespace ondaria
