#pragma once
// What a job does when a file's target is already there: the line for a file
// kept as the request asked, and the failure of a move source whose target is
// a file this same job wrote.
#include "ops/job.hpp"
#include "platform/error.hpp"

namespace ondaria {

// Under "skip": says the file was left alone, counts it, and answers `kept`.
FileOutcome keep_existing(Job& job, const TargetPath& target);

// Under move, a file this job wrote is never replaced: its own source is gone
// already, so replacing it would lose the user's only copy. The later source
// stays where it is.
Error written_by_this_job(const TargetPath& target);
bool is_written_by_this_job(const Error& error);

}  // namespace ondaria
