/*
 * Judges a request from its raw bytes, without touching a socket. HeadScanner walks a growing
 * buffer line by line and keeps its place between calls; once it reports a complete head,
 * RequestHead cuts out the method and target and looks up headers and query values on demand. The
 * remaining functions check or decode single values, such as a host, origin, key or content type,
 * and keep no state.
 */
#include "bridge/request_checks.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ondaria {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%41" gives "A", while "a%4" fails because i + 2 equals the size,
    // 3.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The port is required: for port 8080, "LocalHost:8080" passes and a bare "localhost" does not.
bool host_is_ours(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || iequals(host, "localhost" + suffix);
}

bool origin_is_ours(std::string_view origin, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
}

bool keys_match(std::string_view given, std::string_view expected) {
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  // The loop length depends on the expected key alone, and bytes missing from the given one count
  // as zero. Differences are only ORed in, so an unequal length noted above cannot be undone by
  // later bytes.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return diff == 0;
}

bool is_json_content_type(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  std::string_view media = content_type.substr(0, semicolon);
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  while (!media.empty() && media.front() == ' ') media.remove_prefix(1);
  return iequals(media, "application/json");
}

// Each pass settles one line. For "GET / HTTP/1.1\r\n", "Host: a\r\n" and "\r\n", line_end becomes
// 16, 25 and 27, and 27 is returned as the head's length. If a line is still open, searched_to_
// moves on but line_start_ stays, so the next call resumes the search without rescanning.
HeadScan HeadScanner::scan(std::string_view bytes) {
  for (;;) {
    const std::size_t newline = bytes.find('\n', std::max(searched_to_, line_start_));
    const std::size_t line_end = newline == std::string_view::npos ? bytes.size() : newline + 1;
    searched_to_ = line_end;
    const bool request_line = lines_ == 0;
    const auto too_much = [&] {
      return HeadScan{request_line ? HeadVerdict::line_too_long : HeadVerdict::headers_too_large, 0};
    };
    // Tested before the newline check so that an unfinished line counts too. Exactly the limit
    // still passes.
    if (line_end - line_start_ > limits_.line_bytes || line_end > limits_.head_bytes) return too_much();
    if (newline == std::string_view::npos) return {};
    const std::string_view line = bytes.substr(line_start_, line_end - line_start_);
    line_start_ = line_end;
    ++lines_;
    if (request_line) continue;
    if (line == "\r\n") return {HeadVerdict::complete, line_end};
    // The blank line is tested first and the request line is subtracted, so with a limit of 100,
    // 100 headers pass and the 101st is refused.
    if (lines_ - 1 > limits_.header_lines) return {HeadVerdict::headers_too_large, 0};
    // The library keeps only lines that end in CRLF; the first of two Host or
    // Content-Length headers would win there, so two are refused.
    if (!line.ends_with("\r\n")) continue;
    const std::string_view name = line.substr(0, line.find(':'));
    bool* seen = iequals(name, "Host") ? &host_ : iequals(name, "Content-Length") ? &content_length_ : nullptr;
    // exchange returns the old flag: false for the first such header, true for a second, whatever
    // its value.
    if (seen && std::exchange(*seen, true)) return {HeadVerdict::ambiguous, 0};
  }
}

HeadScan scan_request_head(std::string_view bytes, const HeadLimits& limits) {
  return HeadScanner(limits).scan(bytes);
}

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Only views are kept, so the buffer behind `head` must outlive this object and stay unchanged.
RequestHead::RequestHead(std::string_view head) : head_(head) {
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const std::size_t first_space = line.find(' ');
  method_ = line.substr(0, first_space);
  if (first_space != std::string_view::npos) {
    const std::string_view rest = line.substr(first_space + 1);
    target_ = rest.substr(0, rest.find(' '));
  }
}

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
  std::size_t start = head_.find('\n');
  while (start != std::string_view::npos && start + 1 < head_.size()) {
    const std::size_t end = head_.find('\n', start + 1);
    if (end == std::string_view::npos) break;
    const std::string_view line = head_.substr(start + 1, end - start);
    start = end;
    if (!line.ends_with("\r\n")) continue;
    const std::size_t colon = line.find(':');
    // The length leaves out the colon and the CRLF: for "Host: a\r\n", size 9 and colon 4 give 2
    // characters, " a", trimmed to "a".
    if (colon != std::string_view::npos && iequals(line.substr(0, colon), name))
      return trimmed(line.substr(colon + 1, line.size() - colon - 3));
  }
  return std::nullopt;
}

std::optional<std::string_view> RequestHead::query_value(std::string_view name) const {
  const std::size_t question = target_.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target_.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    // The first match wins. In "?a=1&b", "b" gives an empty value, while an absent "c" gives
    // nothing.
    if (pair.substr(0, equals) == name)
      return equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace ondaria
