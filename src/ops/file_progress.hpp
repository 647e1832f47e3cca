#pragma once
// How far into one file a copy has got, said as a copy in 1 MiB chunks
// always said it: one progress event each time the copy passes a whole MiB of
// the file, whether its bytes were copied or skipped as a hole, and one for
// the rest at its end. So the bar moves the same over data and holes, and a
// file's bytes all count once its end is reached. A stop request is answered
// before each event.
#include <cstdint>
#include <string_view>

#include "ops/job.hpp"
#include "platform/error.hpp"

namespace ondaria {

// The offset where the next event falls once `said` bytes of a file have
// been said: the next multiple of the step.
inline std::uint64_t next_step_after(std::uint64_t said, std::uint64_t step) { return (said / step + 1) * step; }

// Which pass over the file the bytes said belong to: its writing, or its
// reading back to check it (counted for the bar, not as written).
enum class FilePass { writing, verifying };

class FileProgress {
 public:
  FileProgress(Job& job, std::string_view text, FilePass pass = FilePass::writing)
      : job_(job), text_(text), pass_(pass) {}

  // Every byte of the file before `offset` has been passed.
  Status reach(std::uint64_t offset);
  // The file ends at `end`: what is left is said, and a stop asked for
  // meanwhile still stops the file.
  Status finish(std::uint64_t end);

 private:
  Status say(std::uint64_t offset);

  Job& job_;
  std::string_view text_;
  FilePass pass_;
  std::uint64_t said_ = 0;
};

}  // namespace ondaria
