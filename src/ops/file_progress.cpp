/*
 * Turns a copy's raw offsets into evenly spaced events; said_ advances only once an event is out.
 */
#include "ops/file_progress.hpp"

#include "ops/chunk_copy.hpp"
#include "ops/job_control.hpp"

namespace ondaria {

Status FileProgress::say(std::uint64_t offset) {
  if (job_.stops_here()) return fail(stopped_error());
  // Offsets must not fall below said_, or this unsigned difference wraps.
  const std::uint64_t n = offset - said_;
  if (pass_ == FilePass::verifying) {
    job_.totals.add_verified(n);
    job_.say_progress(text_);
  } else {
    count_chunk(job_, static_cast<std::size_t>(n), text_);
  }
  said_ = offset;
  return {};
}

Status FileProgress::reach(std::uint64_t offset) {
  // From 0, an offset of 2.5 MiB says 1 and 2 MiB; the half waits for finish.
  for (std::uint64_t step = next_step_after(said_, kChunkSize); step <= offset;
       step = next_step_after(said_, kChunkSize))
    if (auto said = say(step); !said) return said;
  return {};
}

Status FileProgress::finish(std::uint64_t end) {
  if (auto reached = reach(end); !reached) return reached;
  if (said_ < end)
    if (auto said = say(end); !said) return said;
  // An empty file never enters say, so its stop is caught here.
  if (job_.stopped()) return fail(stopped_error());
  return {};
}

}  // namespace ondaria
