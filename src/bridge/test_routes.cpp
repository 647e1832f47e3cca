#include "bridge/test_routes.hpp"

#include <expected>
#include <optional>
#include <string>

#include "bridge/synthetic_job.hpp"
#include "ipc/json_body.hpp"

namespace ondaria {
namespace {

RouteAnswer json_answer(const Json& body) { return {200, "application/json", to_compact_text(body)}; }

RouteAnswer refused(const std::string& text) { return {400, "text/plain; charset=utf-8", text}; }

// A body read as the commands' bodies are: nested too deep, it is refused
// before any value is built; malformed, it is null and each route says what
// it expected.
std::expected<Json, RouteAnswer> body_of(const std::string& text) {
  auto parsed = parse_json_body(text);
  if (!parsed && parsed.error() == JsonBodyError::too_deep)
    return std::unexpected(refused(json_body_error_text(parsed.error())));
  return parsed ? std::move(*parsed) : Json(nullptr);
}

// The kind a stand-in log payload names, as a job would have told it.
std::optional<LogKind> kind_named(const Json& payload) {
  if (!payload.is_object() || !payload.contains("kind") || !payload["kind"].is_string()) return {};
  const std::string name = payload["kind"].get<std::string>();
  constexpr LogKind kinds[] = {LogKind::info,    LogKind::item,    LogKind::error, LogKind::fatal,
                               LogKind::stopped, LogKind::summary, LogKind::skipped, LogKind::link,
                               LogKind::special, LogKind::unsafe_entry, LogKind::not_zip};
  for (const LogKind kind : kinds)
    if (log_kind_name(kind) == name) return kind;
  return {};
}

}  // namespace

void TestRoutes::add_to(BridgeServer& server) {
  server.add_route("GET", "/test/dialogs", [this](const std::string&) { return json_answer(dialogs_.calls()); });
  server.add_route("POST", "/test/dialogs", [this](const std::string& text) {
    auto parsed = body_of(text);
    if (!parsed) return parsed.error();
    const Json& body = *parsed;
    if (!body.is_array()) return refused("Expected a JSON array");
    dialogs_.enqueue(body);
    return json_answer(Json(nullptr));
  });
  server.add_route("POST", "/test/dialogs/release", [this](const std::string&) {
    dialogs_.release_held();
    return json_answer(Json(nullptr));
  });
  // {"closed": true} holds every drive call from now on; false lets them through.
  server.add_route("POST", "/test/drives", [this](const std::string& text) {
    auto parsed = body_of(text);
    if (!parsed) return parsed.error();
    const Json& body = *parsed;
    if (!body.is_object() || !body.contains("closed") || !body["closed"].is_boolean())
      return refused("Expected {\"closed\": true|false}");
    if (body["closed"].get<bool>())
      drives_.close_gate();
    else
      drives_.open_gate();
    return json_answer(Json(nullptr));
  });
  server.add_route("GET", "/test/drives", [this](const std::string&) {
    return json_answer(Json{{"waiting", drives_.waiting()}});
  });

  // Lets page benchmarks feed a real event stream without running a job.
  server.add_route("POST", "/test/emit", [&server](const std::string& text) {
    auto parsed = body_of(text);
    if (!parsed) return parsed.error();
    const Json& body = *parsed;
    if (!body.is_array()) return refused("Expected a JSON array");
    AppHandle app = server.app_handle();
    for (const auto& e : body) {
      if (!e.is_object() || !e.contains("event") || !e["event"].is_string() || !e.contains("payload")) continue;
      const std::string event = e["event"].get<std::string>();
      const auto kind = event == kLogEvent ? kind_named(e["payload"]) : std::nullopt;
      if (kind)
        app.emit_line(*kind, to_compact_text(e["payload"]));
      else
        app.emit(event, to_compact_text(e["payload"]));
    }
    return json_answer(Json(nullptr));
  });

  // A big job's stream for page benchmarks, made where a real one is;
  // GET /test/job then tells when it sent its last event.
  server.add_route("POST", "/test/job", [this, &server](const std::string& text) {
    auto parsed = body_of(text);
    if (!parsed) return parsed.error();
    const Json& body = *parsed;
    const auto count = [&](const char* key) {
      return body.is_object() && body.contains(key) && body[key].is_number_unsigned();
    };
    if (!count("files") || (body.contains("files_per_second") && !count("files_per_second")))
      return refused("Expected {\"files\": N, \"files_per_second\": N}");
    SyntheticJob job{body["files"].get<std::uint64_t>(), body.value("files_per_second", std::uint64_t{0})};
    synthetic_finished_at_ms_->store(-1);
    start_synthetic_job(server.app_handle(), job,
                        [at = synthetic_finished_at_ms_](std::int64_t ms) { at->store(ms); });
    return json_answer(Json(nullptr));
  });
  // A gap in the event stream: every stream ends now and new ones are
  // refused for {"refuse_ms": N}, as a page whose reading stalled meets it.
  server.add_route("POST", "/test/streams", [&server](const std::string& text) {
    auto parsed = body_of(text);
    if (!parsed) return parsed.error();
    const Json& body = *parsed;
    if (!body.is_object() || !body.contains("refuse_ms") || !body["refuse_ms"].is_number_unsigned())
      return refused("Expected {\"refuse_ms\": N}");
    server.break_streams(std::chrono::milliseconds(body["refuse_ms"].get<std::uint64_t>()));
    return json_answer(Json(nullptr));
  });
  server.add_route("GET", "/test/job", [this](const std::string&) {
    const auto at = synthetic_finished_at_ms_->load();
    return json_answer(Json{{"finished_at_ms", at < 0 ? Json(nullptr) : Json(at)}});
  });
}

}  // namespace ondaria
