#pragma once
// Pure checks the bridge applies to every request.
#include <cstddef>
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

// How much a request's line and headers may take before it is refused.
struct HeadLimits {
  std::size_t line_bytes = 8 * 1024;  // the request line, and each header line
  std::size_t head_bytes = 64 * 1024;  // request line and headers together
  std::size_t header_lines = 100;
};

enum class HeadVerdict {
  incomplete,         // no blank line yet, nothing past a limit
  complete,           // `length` bytes make the head, its blank line included
  line_too_long,      // 414
  headers_too_large,  // 431
  ambiguous,          // 400: two Host or two Content-Length headers
};

struct HeadScan {
  HeadVerdict verdict = HeadVerdict::incomplete;
  std::size_t length = 0;
};

// Finds where a request's head ends in the bytes read so far (lines split at
// "\n", the head ending at the first line that is "\r\n" alone, as the HTTP
// library reads it), or which limit it broke. A limit is seen as soon as the
// bytes break it, without waiting for the end of the line.
class HeadScanner {
 public:
  explicit HeadScanner(HeadLimits limits = {}) : limits_(limits) {}
  // `bytes` is everything read so far: the same prefix on every call, longer
  // each time. Only what the last call did not settle is looked at again.
  HeadScan scan(std::string_view bytes);

 private:
  HeadLimits limits_;
  std::size_t line_start_ = 0;
  std::size_t searched_to_ = 0;
  std::size_t lines_ = 0;  // the request line included
  bool host_ = false;
  bool content_length_ = false;
};

// One scan of a whole buffer.
HeadScan scan_request_head(std::string_view bytes, const HeadLimits& limits = {});

// A complete head's target and header values, for screening it before it is
// handed on. Header names match in any letter case.
class RequestHead {
 public:
  explicit RequestHead(std::string_view head);
  std::string_view method() const { return method_; }
  std::string_view target() const { return target_; }
  // The first value of `name`, without surrounding blanks.
  std::optional<std::string_view> header(std::string_view name) const;
  // The value of `name` in the target's query, undecoded.
  std::optional<std::string_view> query_value(std::string_view name) const;

 private:
  std::string_view head_;
  std::string_view method_;
  std::string_view target_;
};

}  // namespace ondaria
