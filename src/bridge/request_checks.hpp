#pragma once
// Pure checks the bridge applies to every request.
#include <optional>
#include <string>
#include <string_view>

namespace ondaria {

// Strict percent-decoding: nothing on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// Host must name this server by loopback address or "localhost" with its port.
bool host_is_ours(std::string_view host, int port);
// An Origin header, when present, must be this server's own origin.
bool origin_is_ours(std::string_view origin, int port);
// Compares without an early exit, so the time taken says nothing about the key.
bool keys_match(std::string_view given, std::string_view expected);

// "application/json", with or without parameters, any letter case.
bool is_json_content_type(std::string_view content_type);

}  // namespace ondaria
