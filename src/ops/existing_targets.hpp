#pragma once
// What a job does when a file's target is already there: the line for a file
// kept as the request asked, and the failure of a move source whose target is
// a file this same job wrote.
#include <cstdint>

#include "ops/job.hpp"
#include "platform/error.hpp"

namespace ondaria {

// Under "skip", or "changed" for a file found unchanged: says the file was
// left alone, counts it, and answers `kept`.
// `bytes` are those the size pass counted for it and no chunk has counted
// yet: a file kept as asked is done, so a job that kept some still ends full.
FileOutcome keep_existing(Job& job, const TargetPath& target, std::uint64_t bytes);

// Under move, a file this job wrote is never replaced: its own source is gone
// already, so replacing it would lose the user's only copy. The later source
// stays where it is.
Error written_by_this_job(const TargetPath& target);

}  // namespace ondaria
