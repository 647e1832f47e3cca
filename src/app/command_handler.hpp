#pragma once
// Routes one call from the page to one of the commands.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/running_jobs.hpp"
#include "ipc/call_args.hpp"
#include "ipc/records.hpp"
#include "ops/operation_state.hpp"
#include "platform/drives.hpp"

namespace ondaria {

// The command's JSON result, or its error text (sent to the page as a JSON string).
using CommandReply = std::expected<Json, std::string>;

// What the commands may use besides their arguments.
struct CommandContext {
  JobEvents& jobs;
  DrivePlatform& drives;
  RunningJobs& running_jobs;
};

// The reply of the named command, or nothing when the name is none of ours
// (compared byte for byte). Runs the command to its end on the calling thread.
std::optional<CommandReply> handle_command(std::string_view name, const CallArgs& args, CommandContext& context);


// "Command {name} not found": the answer to a call that nothing handled.
std::string command_not_found(std::string_view name);

}  // namespace ondaria
