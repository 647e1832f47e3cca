/*
 * Checks and joins the names below a destination, and writes and reads back the temporary names of
 * a job. job_token gives the token that temporary_name puts between the writer's mark and a
 * counter; temporary_name_writer takes such a name apart again and returns the mark. The two must
 * change together, since a name the reader does not accept in full yields no writer.
 */
#include "platform/target_names.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/secure_random.hpp"

namespace ondaria::fs {

bool is_plain_name(const std::string& name, std::string_view separators) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(separators) == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// An empty `parts` adds no leading separator: with '/', "Fotos" and "2019" plus last "a.jpg" give
// "Fotos/2019/a.jpg", and no parts give "a.jpg".
std::string below_text_of(TargetParts parts, char separator, const std::string* last) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  if (last) {
    if (!text.empty()) text += separator;
    text += *last;
  }
  return text;
}

std::string job_token() {
  // Eight bytes become 16 hex digits, the length is_lower_hex demands of the token; another size
  // would make temporary_name_writer reject the names built with it.
  std::array<std::byte, 8> bytes{};
  if (!secure_random_bytes(bytes)) {
    // Uniqueness only has to hold among the jobs writing one folder; the
    // clock and the library's own source stand in when the system's fails.
    std::random_device device;
    auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^ device();
    for (auto& b : bytes) {
      b = static_cast<std::byte>(seed);
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string text;
  for (std::byte b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(b));
    text += hex;
  }
  return text;
}

namespace {

constexpr std::string_view kTemporaryStart = ".ondaria-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kHexDigits = 16;

std::string hex16(std::uint64_t value) {
  char text[kHexDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool is_lower_hex(std::string_view text) {
  return text.size() == kHexDigits &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Plain decimal digits as we write them: no sign, no leading zero.
std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value past 64 bits sets ec, and a trailing character such as the x in "12x" leaves end short
  // of the text; both are refused.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string temporary_name(const std::optional<ProcessMark>& writer, const std::string& token, std::uint64_t n) {
  const ProcessMark mark = writer.value_or(ProcessMark{});
  return std::string(kTemporaryStart) + hex16(mark.host) + "-" + std::to_string(mark.pid) + "-" +
         std::to_string(mark.started) + "-" + token + "-" + std::to_string(n) + std::string(kTemporaryEnd);
}

std::optional<ProcessMark> temporary_name_writer(std::string_view name) {
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return std::nullopt;
  // The start ends in a dash and the end holds none, so the two cannot overlap in a name and the
  // length cannot wrap below zero.
  name = name.substr(kTemporaryStart.size(), name.size() - kTemporaryStart.size() - kTemporaryEnd.size());
  std::array<std::string_view, 5> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t dash = name.find('-');
    // A dash must follow each of the first four fields and none the fifth, so "1-2-3-4" and
    // "1-2-3-4-5-6" are both refused here.
    if ((dash == std::string_view::npos) != (i + 1 == fields.size())) return std::nullopt;
    fields[i] = name.substr(0, dash);
    if (dash != std::string_view::npos) name.remove_prefix(dash + 1);
  }
  if (!is_lower_hex(fields[0]) || !is_lower_hex(fields[3])) return std::nullopt;
  auto pid = decimal(fields[1]);
  auto started = decimal(fields[2]);
  if (!pid || !started || !decimal(fields[4])) return std::nullopt;
  ProcessMark mark{0, *pid, *started};
  std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), mark.host, 16);
  return mark;
}

}  // namespace ondaria::fs
