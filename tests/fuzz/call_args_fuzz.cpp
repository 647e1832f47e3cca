// Fuzz target for the arguments of the six commands: the input is a request
// body as the bridge receives it, its first byte choosing the content type.
// The body is read the way the bridge reads it and handed to each command's
// decoding. Findings: any crash, sanitizer report or escaping exception, a
// decoded path holding a NUL, an error text not in the page's argument-error form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ipc/call_args.hpp"
#include "ipc/json_body.hpp"

namespace {

using ondaria::ArgError;
using ondaria::CallArgs;
using ondaria::Json;

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void expect_path(const std::string& path, std::string_view command) {
  if (path.find('\0') != std::string::npos) fail(std::string(command) + ": decoded path holds a NUL");
}

void expect_arg_error(const ArgError& error, std::string_view command, std::string_view key) {
  const std::string head = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  if (error.rfind(head, 0) != 0 || error.size() == head.size()) fail("malformed argument error: " + error);
}

// What the bridge does with a body before any command sees it.
bool read_body(std::uint8_t form, std::string_view body, CallArgs& args) {
  switch (form % 3) {
    case 0:  // application/json
      if (!body.empty()) {
        auto parsed = ondaria::parse_json_body(body);
        if (!parsed) return false;  // answered 400 before any command
        args.object = std::move(*parsed);
      }
      return true;
    case 1:  // some other content type
      args.bytes_payload = true;
      return true;
    default:  // no content type
      args.bytes_payload = !body.empty();
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  CallArgs args;
  if (!read_body(data[0], {reinterpret_cast<const char*>(data + 1), size - 1}, args)) return -1;

  // about_info and get_virtual_drive_status take no arguments: whatever came is ignored.
  if (auto drive = ondaria::decode_virtual_drive_request(args, "create_virtual_drive")) {
    expect_path(drive->target, "create_virtual_drive");
  } else {
    expect_arg_error(drive.error(), "create_virtual_drive", "request");
  }
  for (const char* command : {"open_virtual_drive", "remove_virtual_drive"}) {
    if (auto letter = ondaria::decode_string_arg(args, command, "letter"); !letter)
      expect_arg_error(letter.error(), command, "letter");
  }
  if (auto request = ondaria::decode_operation_request(args, "start_operation")) {
    for (const auto& source : request->sources) expect_path(source, "start_operation");
    expect_path(request->destination, "start_operation");
  } else {
    expect_arg_error(request.error(), "start_operation", "request");
  }
  (void)ondaria::describe_json_value(args.object);
  return 0;
}
