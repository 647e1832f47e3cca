#pragma once
// Decoding the page's named arguments into records, with the exact texts the
// page shows when an argument is missing or malformed.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/records.hpp"

namespace ondaria {

// The argument object of one call, or the fact that the call carried raw bytes.
struct CallArgs {
  Json object = Json::object();  // keys in the order the page sent them
  bool bytes_payload = false;
};

using ArgError = std::string;  // the complete "invalid args ..." text

std::expected<OperationRequest, ArgError> decode_operation_request(const CallArgs& args,
                                                                   std::string_view command);
// {"request":{"sources":[...]}}: the sources alone, for measure_sources.
std::expected<std::vector<std::string>, ArgError> decode_sources_request(const CallArgs& args,
                                                                         std::string_view command);
std::expected<VirtualDriveRequest, ArgError> decode_virtual_drive_request(const CallArgs& args,
                                                                          std::string_view command);
std::expected<std::string, ArgError> decode_string_arg(const CallArgs& args, std::string_view command,
                                                       std::string_view key);
// A string that names a file: refused with a NUL in it, as the request's paths are.
std::expected<std::string, ArgError> decode_path_arg(const CallArgs& args, std::string_view command,
                                                     std::string_view key);
// An array of strings.
std::expected<std::vector<std::string>, ArgError> decode_string_list_arg(const CallArgs& args,
                                                                         std::string_view command,
                                                                         std::string_view key);

// The member on_existing of OperationRequest: "replace", "skip" or "changed", exactly.
std::optional<OnExisting> parse_on_existing(std::string_view text);

// How a received value is named in "invalid type" details: "integer `5`", "map", ...
std::string describe_json_value(const Json& value);

}  // namespace ondaria
