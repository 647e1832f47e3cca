// Fuzz target for the checks the bridge applies to every request: percent-
// decoding of command names, Host, Origin and the content type. The first two
// bytes are the server's port; the rest is the text checked. Each answer is
// held against a property the bridge relies on.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/request_checks.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string percent_encode_all(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int port = data[0] << 8 | data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string suffix = ":" + std::to_string(port);

  if (auto decoded = ondaria::percent_decode(text)) {
    // Each escape of three characters gives one byte; anything else is copied.
    std::size_t percents = 0;
    for (char c : text) percents += c == '%';
    if (decoded->size() != text.size() - 2 * percents) fail("percent_decode: wrong length");
    if (percents == 0 && *decoded != text) fail("percent_decode: changed text without escapes");
    auto again = ondaria::percent_decode(percent_encode_all(*decoded));
    if (!again || *again != *decoded) fail("percent_decode: round trip differs");
  } else if (text.find('%') == std::string_view::npos) {
    fail("percent_decode: refused text without escapes");
  }

  // Only this server's loopback name and port pass, never another port or host.
  if (ondaria::host_is_ours(text, port)) {
    const std::string host = lower(text);
    if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) fail("host_is_ours: accepted a foreign host");
  }
  if (ondaria::origin_is_ours(text, port) && text != "http://127.0.0.1" + suffix && text != "http://localhost" + suffix)
    fail("origin_is_ours: accepted a foreign origin");
  if (!ondaria::host_is_ours("localhost" + suffix, port) || !ondaria::origin_is_ours("http://127.0.0.1" + suffix, port))
    fail("own host or origin refused");

  if (ondaria::is_json_content_type(text)) {
    const std::string media = lower(text.substr(0, text.find(';')));
    const auto begin = media.find_first_not_of(' ');
    const auto end = media.find_last_not_of(' ');
    if (begin == std::string::npos || media.substr(begin, end - begin + 1) != "application/json")
      fail("is_json_content_type: accepted another media type");
  }

  const std::string_view key = text.substr(0, text.size() / 2);
  if (ondaria::keys_match(key, text.substr(text.size() / 2)) != (key == text.substr(text.size() / 2)))
    fail("keys_match: differs from equality");
  return 0;
}
