#pragma once
#include <expected>
#include <string>

#include "ipc/records.hpp"

namespace ondaria {

// The files the job for `request` would write onto entries already in its
// destination: the request is checked as start_operation checks it, then
// the sources are walked; nothing is written. Errors are the texts the page
// would otherwise see from start_operation or from the job's size pass.
std::expected<ConflictReport, std::string> find_conflicts(const OperationRequest& request);

}  // namespace ondaria
