/*
 * Turns the records sent to the page into ordered JSON, one key per assignment, so the order of
 * the assignments is the order of the keys in the text. A record that holds others calls the
 * overload for their type, while a log kind or a conflict count gets its words from a helper.
 * to_compact_text then makes a finished value into a string.
 */
#include "ipc/records.hpp"

namespace ondaria {

std::string to_compact_text(const Json& value) {
  // Indent -1 keeps everything on one line. The default strict handler would throw on the first
  // invalid byte.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json to_json(const AboutInfo& v) {
  Json j = Json::object();
  j["name"] = v.name;
  j["version"] = v.version;
  j["copyright"] = v.copyright;
  j["license"] = v.license;
  j["website"] = v.website;
  return j;
}

Json to_json(const DriveMapping& v) {
  Json j = Json::object();
  j["letter"] = v.letter;
  j["target"] = v.target;
  return j;
}

Json to_json(const VirtualDriveStatus& v) {
  // Made an array from the start, so no mappings gives [] and not null.
  Json mappings = Json::array();
  for (const auto& m : v.mappings) mappings.push_back(to_json(m));
  Json j = Json::object();
  j["available_letters"] = v.available_letters;
  j["mappings"] = std::move(mappings);
  return j;
}

Json to_json(const ProgressPayload& v) {
  Json j = Json::object();
  j["percent"] = v.percent;
  j["text"] = v.text;
  j["processed_bytes"] = v.processed_bytes;
  j["total_bytes"] = v.total_bytes;
  j["files_done"] = v.files_done;
  j["total_files"] = v.total_files;
  j["kept_bytes"] = v.kept_bytes;
  j["kept_files"] = v.kept_files;
  return j;
}

std::string_view log_kind_name(LogKind kind) {
  switch (kind) {
    case LogKind::info: return "info";
    case LogKind::item: return "item";
    case LogKind::error: return "error";
    case LogKind::fatal: return "fatal";
    case LogKind::stopped: return "stopped";
    case LogKind::summary: return "summary";
    case LogKind::skipped: return "skipped";
    case LogKind::link: return "link";
    case LogKind::special: return "special";
    case LogKind::unsafe_entry: return "unsafe_entry";
    case LogKind::not_zip: return "not_zip";
  }
  // Reached only by a value outside the enumerators. With no default above, a compiler can warn
  // about a new kind left without a name.
  return "info";
}

Json to_json(const LogPayload& v) {
  Json j = Json::object();
  j["message"] = v.message;
  j["kind"] = log_kind_name(v.kind);
  return j;
}

Json to_json(const ScanSummary& v) {
  Json j = Json::object();
  j["count"] = v.count;
  j["longest"] = v.longest;
  // The key is sent even without a suggestion, as null, unlike scan in FinishedPayload, which is
  // left out.
  j["suggested"] = v.suggested ? Json(*v.suggested) : Json(nullptr);
  j["covered"] = v.covered;
  Json paths = Json::array();
  for (const LongPath& p : v.longest_paths) {
    Json one = Json::object();
    one["length"] = p.length;
    one["path"] = p.path;
    paths.push_back(std::move(one));
  }
  j["longest_paths"] = std::move(paths);
  return j;
}

Json to_json(const FinishedPayload& v) {
  Json j = Json::object();
  j["success"] = v.success;
  j["files"] = v.files;
  j["bytes"] = v.bytes;
  j["verified"] = v.verified;
  j["failed"] = v.failed;
  if (v.scan) j["scan"] = to_json(*v.scan);
  return j;
}

Json to_json(const SourceCounts& v) {
  Json j = Json::object();
  j["files"] = v.files;
  j["folders"] = v.folders;
  j["bytes"] = v.bytes;
  j["links"] = v.links;
  j["special"] = v.special;
  return j;
}

namespace {

// Spanish grouping: a point between thousands from five digits on ("1234", "12.345").
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 5) return digits;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A point goes before a digit when the number of digits left is a multiple of three: for
    // 12345, at i = 2, three are left, giving 12.345. The test i > 0 keeps 123456 from starting
    // with a point.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

// The question the page asks is written with its accents, like every page text.
std::string conflict_count_text(const ConflictReport& v) {
  // When capped, the limit is shown and count is not read.
  return v.capped ? "más de " + grouped(v.limit) : grouped(v.count);
}

Json to_json(const ConflictReport& v) {
  Json j = Json::object();
  j["count"] = v.count;
  j["examples"] = v.examples;
  j["capped"] = v.capped;
  j["count_text"] = conflict_count_text(v);
  j["folders"] = v.folders;
  return j;
}

}  // namespace ondaria
