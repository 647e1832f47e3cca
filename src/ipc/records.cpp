/*
 * Builds the records' JSON and renders it as text. Keys keep their order of insertion, so the
 * order of the assignments shows in the text.
 */
#include "ipc/records.hpp"

namespace ondaria {

std::string to_compact_text(const Json& value) {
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
  // An array from the start: with no mappings the page gets [], not null.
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
  return j;
}

Json to_json(const LogPayload& v) {
  Json j = Json::object();
  // OperationRecord::note counts finished files by the exact start of this text: another key, or
  // one before it, would stop the count.
  j["message"] = v.message;
  return j;
}

Json to_json(const FinishedPayload& v) {
  Json j = Json::object();
  j["success"] = v.success;
  j["files"] = v.files;
  j["bytes"] = v.bytes;
  return j;
}

}  // namespace ondaria
