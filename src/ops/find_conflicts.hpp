#pragma once
// The files a job would write onto entries already in its destination, found
// before it runs so the user can choose to replace or keep them. Reads only.
#include "ipc/records.hpp"
#include "platform/error.hpp"

namespace ondaria {

// Walks the sources as the size pass does (links and special files inside
// folders are left out, as the job leaves them out) and looks for each file's
// target: a file, archive entry or any other entry already there is one
// conflict, counted once however many sources reach it. Sources the job
// would refuse (a target that is the source itself) add nothing; a folder
// whose target folder is missing is not walked, since nothing below it can
// exist. Fails with the text the job's size pass would end with. `request`
// has passed start_operation's checks. Counting stops past `limit`.
Result<ConflictReport> find_existing_targets(const OperationRequest& request,
                                             std::uint64_t limit = kConflictCountLimit);

}  // namespace ondaria
