#pragma once
// Routes one call from the page to one of the commands.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/call_args.hpp"
#include "ipc/operation_state.hpp"
#include "ipc/records.hpp"
#include "platform/drives.hpp"

namespace ondaria {

// The command's JSON result, or its error text (sent to the page as a JSON string).
using CommandReply = std::expected<Json, std::string>;

// What the commands may use besides their arguments.
struct CommandContext {
  JobEvents& jobs;
  DrivePlatform& drives;
};

// The reply of the named command, or nothing when the name is none of the six
// (compared byte for byte). Runs the command to its end on the calling thread.
std::optional<CommandReply> handle_command(std::string_view name, const CallArgs& args, CommandContext& context);

// True for a command that may take long and needs neither the window nor
// any state of the main thread: the bridge runs it on the calling connection's
// own thread, so the window and the other commands never wait behind it.
bool runs_beside_the_main_thread(std::string_view name);

// "Command {name} not found": the answer to a call that nothing handled.
std::string command_not_found(std::string_view name);

}  // namespace ondaria
