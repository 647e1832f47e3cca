#include "app/command_handler.hpp"

#include "app/about_info.hpp"
#include "app/find_conflicts.hpp"
#include "app/measure_sources.hpp"
#include "app/save_log.hpp"
#include "app/start_operation.hpp"
#include "drives/shortcut_commands.hpp"

namespace ondaria {
namespace {

// The branch is picked at compile time from the success type: void becomes JSON null, a string is
// wrapped as it is, and another type needs a to_json overload. Error text passes through
// unchanged.
template <class T>
CommandReply reply(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Json(std::move(*result));
  } else {
    return to_json(*result);
  }
}

}  // namespace

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::optional<CommandReply> handle_command(std::string_view name, const CallArgs& args, CommandContext& context) {
  if (name == "about_info") return to_json(about_info());

  if (name == "get_virtual_drive_status") return reply(get_virtual_drive_status(context.drives));

  if (name == "create_virtual_drive") {
    auto request = decode_virtual_drive_request(args, name);
    if (!request) return std::unexpected(request.error());
    return reply(create_virtual_drive(context.drives, *request));
  }

  if (name == "open_virtual_drive" || name == "remove_virtual_drive") {
    auto letter = decode_string_arg(args, name, "letter");
    if (!letter) return std::unexpected(letter.error());
    return reply(name == "open_virtual_drive" ? open_virtual_drive(context.drives, *letter)
                                              : remove_virtual_drive(context.drives, *letter));
  }

  // Reads only: the path open_virtual_drive opens for a letter.
  if (name == "get_drive_root") {
    auto letter = decode_string_arg(args, name, "letter");
    if (!letter) return std::unexpected(letter.error());
    return reply(get_drive_root(context.drives, *letter));
  }

  // Asks the running job to stop; answers at once, whether or not one runs.
  if (name == "cancel_operation") {
    context.running_jobs.request_stop();
    return Json(nullptr);
  }

  // Hold or let go of the running job (and those waiting) between chunks;
  // answer at once, whether or not one runs.
  if (name == "pause_operation") {
    context.running_jobs.pause();
    return Json(nullptr);
  }
  if (name == "resume_operation") {
    context.running_jobs.resume();
    return Json(nullptr);
  }

  if (name == "start_operation") {
    auto request = decode_operation_request(args, name);
    if (!request) return std::unexpected(request.error());
    return reply(start_operation(context.jobs, context.running_jobs, *request));
  }

  // Reads only: the files a start_operation with this request would write onto existing ones.
  if (name == "find_conflicts") {
    auto request = decode_operation_request(args, name);
    if (!request) return std::unexpected(request.error());
    return reply(find_conflicts(*request));
  }

  // The log lines the page holds, into the file the user picked.
  if (name == "save_log") {
    auto path = decode_path_arg(args, name, "path");
    if (!path) return std::unexpected(path.error());
    auto lines = decode_string_list_arg(args, name, "lines");
    if (!lines) return std::unexpected(lines.error());
    return reply(save_log(*path, *lines));
  }

  // Reads only: what the sources hold, asked before a deletion.
  if (name == "measure_sources") {
    auto sources = decode_sources_request(args, name);
    if (!sources) return std::unexpected(sources.error());
    return reply(measure_sources(*sources));
  }

  // What a page opened while a job runs needs to show it; reads only, takes no arguments.
  if (name == "get_operation_state") {
    OperationState state = context.jobs.operation_state();
    state.paused = state.running && context.running_jobs.paused();
    return to_json(state);
  }

  return std::nullopt;
}

}  // namespace ondaria
