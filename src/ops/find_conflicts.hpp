#pragma once
// The files a job would write onto entries already in its destination, found
// before it runs so the user can choose to replace or keep them. Reads only.
#include "ipc/records.hpp"
#include "platform/error.hpp"

namespace ondaria {

// Walks the sources as the size pass does (links and special files inside
// folders are left out, as the job leaves them out) and looks at each target
// as the job's target tree meets it, never through a link: anything already
// at a file's target (a file, a folder, a link, dangling or not), and
// anything but a real folder where a folder goes, is one conflict, counted
// once however many sources reach it; what lies below such a place is not
// looked at. Sources the job would refuse (a target that is the source
// itself) add nothing; a folder whose target folder is missing is not
// walked, since nothing below it can exist. Fails with the text the job's
// size pass would end with. `request` has passed start_operation's checks.
// Counting stops past `limit`.
Result<ConflictReport> find_existing_targets(const OperationRequest& request,
                                             std::uint64_t limit = kConflictCountLimit);

}  // namespace ondaria
