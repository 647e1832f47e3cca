#include "bridge/bridge_server.hpp"

#include <httplib.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/command_handler.hpp"
#include "bridge/embedded_assets.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/loopback_server.hpp"
#include "bridge/permissions.hpp"
#include "bridge/request_checks.hpp"
#include "ipc/json_body.hpp"
#include "platform/open_files.hpp"
#include "platform/secure_random.hpp"

namespace ondaria {
namespace {

constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
constexpr auto kKeepAliveComment = std::chrono::seconds(15);
constexpr int kSendBufferBytes = 128 * 1024;
// How long a stopping server lets its event streams send what they still hold.
constexpr auto kStreamsEndWithin = std::chrono::milliseconds(1000);
constexpr const char* kKeyHeader = "X-Ondaria-Key";

// Connections and the jobs' files draw on one limit of open descriptors:
// raised to its most, with the bridge's caps kept well below it.
ConnectionLimits limits_for_this_process() {
  ConnectionLimits limits;
  if (const auto open_files = raise_open_file_limit()) limits = fitted_to_open_files(limits, *open_files);
  return limits;
}

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

void answer_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(to_compact_text(body), "application/json");
}

void answer_text(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

// An answer given before the request's body was read: the connection ends
// with it, so the unread bytes are never taken for a request.
httplib::Server::HandlerResponse refuse(httplib::Response& res, int status, const std::string& text) {
  answer_text(res, status, text);
  res.set_header("Connection", "close");
  LoopbackServer::close_after_answer();
  return httplib::Server::HandlerResponse::Handled;
}

std::optional<std::uint64_t> content_length(const httplib::Request& req) {
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

std::string what_of(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "excepcion desconocida";
  }
}

std::expected<std::string, std::string> random_key_hex() {
  std::array<std::byte, 32> bytes{};
  if (auto ok = secure_random_bytes(bytes); !ok) return std::unexpected(ok.error().text);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::byte b : bytes) {
    hex += digits[static_cast<unsigned>(b) >> 4];
    hex += digits[static_cast<unsigned>(b) & 15];
  }
  return hex;
}

OpenDialogOptions open_options_from(const Json& args) {
  OpenDialogOptions options;
  const Json* o = args.is_object() && args.contains("options") ? &args["options"] : nullptr;
  if (o && o->is_object()) {
    if (auto it = o->find("directory"); it != o->end() && it->is_boolean()) options.directory = it->get<bool>();
    if (auto it = o->find("multiple"); it != o->end() && it->is_boolean()) options.multiple = it->get<bool>();
    if (auto it = o->find("title"); it != o->end() && it->is_string()) options.title = it->get<std::string>();
  }
  return options;
}

std::string message_from(const Json& args) {
  if (args.is_object())
    if (auto it = args.find("message"); it != args.end() && it->is_string()) return it->get<std::string>();
  return {};
}

// {"title": str, "text": str, "buttons": [str, ...], "default": index}: a
// question needs at least one button, and Enter must press one of them.
std::expected<ChooseOptions, std::string> choose_options_from(const Json& args) {
  constexpr const char* kExpected =
      "dialog_choose: se esperaba {\"title\": texto, \"text\": texto, \"buttons\": [textos], \"default\": indice}";
  if (!args.is_object()) return std::unexpected(kExpected);
  ChooseOptions options;
  const auto text_of = [&](const char* key, std::string& out) {
    auto it = args.find(key);
    if (it == args.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text_of("title", options.title) || !text_of("text", options.text)) return std::unexpected(kExpected);
  auto buttons = args.find("buttons");
  if (buttons == args.end() || !buttons->is_array() || buttons->empty()) return std::unexpected(kExpected);
  for (const auto& button : *buttons) {
    if (!button.is_string()) return std::unexpected(kExpected);
    options.buttons.push_back(button.get<std::string>());
  }
  if (auto it = args.find("default"); it != args.end()) {
    if (!it->is_number_unsigned() || it->get<std::size_t>() >= options.buttons.size()) return std::unexpected(kExpected);
    options.default_button = it->get<std::size_t>();
  }
  return options;
}

// {"title": str, "default_name": str}, both optional; anything else is a
// programming error of the page, said as such.
std::expected<SaveDialogOptions, std::string> save_options_from(const Json& args) {
  constexpr const char* kExpected = "dialog_save: se esperaba {\"title\": texto, \"default_name\": texto}";
  if (!args.is_object()) return std::unexpected(kExpected);
  SaveDialogOptions options;
  for (auto [key, out] : {std::pair{"title", &options.title}, std::pair{"default_name", &options.default_name}}) {
    auto it = args.find(key);
    if (it == args.end()) continue;
    if (!it->is_string()) return std::unexpected(kExpected);
    *out = it->get<std::string>();
  }
  return options;
}

}  // namespace

class BridgeServer::Impl {
 public:
  Impl(BridgeOptions options, MainThread& main_thread, DialogService& dialogs, DrivePlatform& drives)
      : options_(options), main_thread_(main_thread), drives_(drives), dialogs_(dialogs),
        running_jobs_(options_.run_job, options_.jobs), hub_(std::make_shared<EventHub>()), server_(limits_for_this_process()) {}

  void add_route(const std::string& method, const std::string& path, AddedRoute route) {
    added_paths_.insert(path);
    added_[{method, path}] = std::move(route);
  }

  Status start() {
    auto key = random_key_hex();
    if (!key) return fail(plain_error("No se pudo crear la clave de la sesion: " + key.error()));
    key_ = *key;
    configure();
    if (options_.port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", options_.port)) {
      port_ = options_.port;
    }
    if (port_ <= 0) return fail(plain_error("No se pudo escuchar en 127.0.0.1"));
    server_.widen_listen_queue();
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  }

  void end_streams(std::chrono::milliseconds limit) { hub_->close_all(limit); }

  void break_streams(std::chrono::milliseconds refuse_for) {
    refuse_streams_until_.store(std::chrono::steady_clock::now() + refuse_for);
    hub_->drop_all();
  }

  void stop() {
    // The streams first, while the server still runs: their readers send what
    // is queued and end; the server then stops without cutting them off.
    hub_->close_all(kStreamsEndWithin);
    server_.stop();
    if (listener_.joinable()) listener_.join();
  }

  std::string answer_request_bytes(std::string_view request) {
    const HeadScan head = scan_request_head(request);
    if (head.verdict == HeadVerdict::complete) {
      const std::string_view target = RequestHead(request.substr(0, head.length)).target();
      if (target.substr(0, target.find('?')) == "/events") return {};
    }
    return server_.answer_bytes(request);
  }

  std::string page_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/#key=" + key_; }
  int port() const { return port_; }
  AppHandle app_handle() const { return AppHandle(hub_); }
  int connected_streams() const { return hub_->connected(); }
  RunningJobs& running_jobs() { return running_jobs_; }

 private:
  void configure() {
    server_.set_payload_max_length(kMaxBodyBytes);
    // Answers and stream pieces go out at once: with Nagle's rule a small
    // write after another waited for the peer's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    // Connections take the listening socket's send buffer: a fixed one keeps
    // what the system holds for a page that stopped reading small, so its
    // event stream falls behind, and is ended, before its reader thread has
    // formatted megabytes of events for nobody. Plenty for a page that reads.
    server_.set_socket_options([](socket_t sock) {
      httplib::default_socket_options(sock);
      const int bytes = kSendBufferBytes;
      setsockopt(sock, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    });
    // A connection whose head shows the key is served on a thread of its
    // own; one without waits its turn in a small pool. The key is checked
    // again as each request is screened below: this only decides where it
    // is served.
    server_.set_key_check([this](const RequestHead& head) { return head_shows_key(head); });
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
    // A defect met while serving a call (thrown on the main thread and
    // carried back here) answers that call; the page shows the text.
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr thrown) {
      answer_json(res, 500, Json("Error fatal: " + what_of(thrown)));
    });
    const char* any = R"([\s\S]*)";
    server_.Get(any, [this](const httplib::Request& req, httplib::Response& res) { on_get(req, res); });
    server_.Post(any, [this](const httplib::Request& req, httplib::Response& res) { on_post(req, res); });
    auto not_allowed = [](const httplib::Request&, httplib::Response& res) {
      answer_text(res, 405, "Method Not Allowed");
    };
    server_.Put(any, not_allowed);
    server_.Delete(any, not_allowed);
    server_.Patch(any, not_allowed);
    server_.Options(any, not_allowed);
  }

  const AddedRoute* added_route(const std::string& method, const std::string& path) const {
    auto it = added_.find({method, path});
    return it == added_.end() ? nullptr : &it->second;
  }

  // Everything decided from the request line and headers alone, before a
  // byte of the body is read: the guards, the key, and whether a body is
  // wanted at all. Only a keyed POST to a route that reads its body gets
  // that body read, and only with a length within the limit.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) {
    using Outcome = httplib::Server::HandlerResponse;
    // DNS-rebinding and cross-site guards, before anything else happens.
    if (!host_is_ours(req.get_header_value("Host"), port_) ||
        (req.has_header("Origin") && !origin_is_ours(req.get_header_value("Origin"), port_)))
      return refuse(res, 403, "Forbidden");
    const std::string path = path_of(req.target);
    const bool needs_key = path.starts_with("/ipc/") || path == "/events" || added_paths_.contains(path);
    if (needs_key && !key_ok(req, path == "/events")) return refuse(res, 403, "Forbidden");
    // A connection counts against the limit only once it has shown the key:
    // sockets a local process holds open without it cannot lock the page out.
    if (needs_key && !server_.claim_slot()) return refuse(res, 503, "Service Unavailable");
    // The page never sends a body in pieces; read whole, one has no limit.
    if (req.has_header("Transfer-Encoding")) return refuse(res, 411, "Length Required");
    const bool body_wanted = req.method == "POST" && (path.starts_with("/ipc/") || added_route("POST", path));
    if (body_wanted) {
      // Without a length the body would be read until the peer ends it.
      if (!req.has_header("Content-Length")) return refuse(res, 411, "Length Required");
      const auto length = content_length(req);
      if (!length) return refuse(res, 400, "Bad Content-Length");
      if (*length > kMaxBodyBytes) return refuse(res, 413, "Payload Too Large");
      return Outcome::Unhandled;
    }
    if (req.method == "GET" || req.method == "HEAD") {
      if (req.has_header("Content-Length") && content_length(req) != std::uint64_t{0})
        LoopbackServer::close_after_answer();  // its body is never read
      return Outcome::Unhandled;
    }
    // Anything else is answered without its body.
    if (req.method == "POST") {
      on_post(req, res);
      res.set_header("Connection", "close");
      LoopbackServer::close_after_answer();
      return Outcome::Handled;
    }
    return refuse(res, 405, "Method Not Allowed");
  }

  // Values decoded as the library decodes them for the handlers.
  bool head_shows_key(const RequestHead& head) const {
    const auto matches = [&](std::string_view given) {
      const auto decoded = percent_decode(given);
      return decoded && keys_match(*decoded, key_);
    };
    if (const auto given = head.header(kKeyHeader)) return matches(*given);
    const std::string_view target = head.target();
    if (target.substr(0, target.find('?')) != "/events") return false;
    const auto given = head.query_value("key");
    return given && matches(*given);
  }

  bool key_ok(const httplib::Request& req, bool allow_query) const {
    if (req.has_header(kKeyHeader)) return keys_match(req.get_header_value(kKeyHeader), key_);
    return allow_query && req.has_param("key") && keys_match(req.get_param_value("key"), key_);
  }

  void on_get(const httplib::Request& req, httplib::Response& res) {
    const std::string path = path_of(req.target);
    if (path == "/events") {
      if (!key_ok(req, true)) return answer_text(res, 403, "Forbidden");
      if (std::chrono::steady_clock::now() < refuse_streams_until_.load())
        return answer_text(res, 503, "Service Unavailable");
      return open_event_stream(res);
    }
    if (path.starts_with("/ipc/")) return answer_text(res, 405, "Method Not Allowed");
    if (const AddedRoute* route = added_route("GET", path)) return answer_added(*route, req, res);
    auto asset = find_asset(path);
    if (!asset) return answer_text(res, 404, "Not Found");
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(asset->bytes), std::string(content_type_for(asset->path)));
  }

  void on_post(const httplib::Request& req, httplib::Response& res) {
    const std::string path = path_of(req.target);
    if (path.starts_with("/ipc/")) {
      if (!key_ok(req, false)) return answer_text(res, 403, "Forbidden");
      return on_ipc(path.substr(5), req, res);
    }
    if (const AddedRoute* route = added_route("POST", path)) return answer_added(*route, req, res);
    if (find_asset(path)) return answer_text(res, 405, "Method Not Allowed");
    answer_text(res, 404, "Not Found");
  }

  void on_ipc(const std::string& raw_name, const httplib::Request& req, httplib::Response& res) {
    auto name = percent_decode(raw_name);
    if (!name) return answer_json(res, 400, Json("Nombre de comando mal codificado: " + raw_name));
    CallArgs args;
    if (is_json_content_type(req.get_header_value("Content-Type"))) {
      if (!req.body.empty()) {
        auto parsed = parse_json_body(req.body);
        if (!parsed) return answer_json(res, 400, Json(json_body_error_text(parsed.error())));
        args.object = std::move(*parsed);
      }
    } else if (!req.body.empty() || req.has_header("Content-Type")) {
      args.bytes_payload = true;
    }

    // Only a dialog needs the window's thread (and waits there while it is
    // open); every other command runs on this connection's own thread, so
    // that cancel_operation never waits behind a dialog or slow drive work.
    // They are safe side by side: the hub and the jobs' control are behind
    // their own locks, about_info is constant, and the drive commands take
    // one lock among themselves, keeping the one-at-a-time order they had
    // on the window's thread.
    std::optional<CommandReply> reply;
    if (is_dialog_command(*name)) {
      if (permitted_for_main_window(*name)) main_thread_.run([&] { reply = run_dialog(*name, args.object); });
    } else {
      std::unique_lock<std::mutex> drive_turn(drive_calls_, std::defer_lock);
      if (is_drive_command(*name)) drive_turn.lock();
      CommandContext context{*hub_, drives_, running_jobs_};
      reply = handle_command(*name, args, context);
    }
    if (!reply) return answer_json(res, 400, Json(command_not_found(*name)));
    if (!*reply) return answer_json(res, 400, Json(reply->error()));
    answer_json(res, 200, **reply);
  }

  std::optional<CommandReply> run_dialog(const std::string& name, const Json& args) {
    if (name == "dialog_open") {
      auto answer = dialogs_.open(open_options_from(args));
      if (!answer) return std::unexpected(answer.error());
      return *answer;
    }
    if (name == "dialog_message") {
      auto answer = dialogs_.message(message_from(args));
      if (!answer) return std::unexpected(answer.error());
      return Json(nullptr);
    }
    if (name == "dialog_ask") {
      auto answer = dialogs_.ask(message_from(args));
      if (!answer) return std::unexpected(answer.error());
      return Json(*answer);
    }
    if (name == "dialog_choose") {
      auto options = choose_options_from(args);
      if (!options) return std::unexpected(options.error());
      auto answer = dialogs_.choose(*options);
      if (!answer) return std::unexpected(answer.error());
      return *answer ? Json(**answer) : Json(nullptr);
    }
    if (name == "dialog_save") {
      auto options = save_options_from(args);
      if (!options) return std::unexpected(options.error());
      auto answer = dialogs_.save(*options);
      if (!answer) return std::unexpected(answer.error());
      return *answer ? Json(**answer) : Json(nullptr);
    }
    return std::nullopt;
  }

  void answer_added(const AddedRoute& route, const httplib::Request& req, httplib::Response& res) {
    if (!key_ok(req, false)) return answer_text(res, 403, "Forbidden");
    RouteAnswer answer = route(req.body);
    res.status = answer.status;
    res.set_content(std::move(answer.body), answer.content_type);
  }

  static constexpr std::chrono::milliseconds kGatherEvents{5};

  void open_event_stream(httplib::Response& res) {
    auto stream = hub_->connect();
    auto hub = hub_;
    auto greeted = std::make_shared<bool>(false);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream, greeted](std::size_t, httplib::DataSink& sink) {
          std::string out;
          if (!*greeted) {
            *greeted = true;  // lets the client know it is subscribed
            out = ": connected\n\n";
          } else {
            // A job sends a few events at a time; gathering them for a few
            // milliseconds sends the page fewer, larger pieces to read.
            auto events = stream->take(std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAliveComment),
                                       kGatherEvents);
            // Each event's number lets a page that asked for the job's
            // state tell the events the state holds from those after it.
            for (const auto& e : events)
              out += "id: " + std::to_string(e.id) + "\nevent: " + e.name + "\ndata: " + e.payload_json + "\n\n";
            if (out.empty()) {
              // Closed (at shutdown, what it held went out first; fallen too
              // far behind, the page opens it again): the stream ends cleanly.
              if (stream->drained()) {
                sink.done();
                return true;
              }
              out = ": keep-alive\n\n";
            }
          }
          return sink.write(out.data(), out.size());
        },
        [stream, hub](bool) { hub->disconnect(stream); });
  }

  BridgeOptions options_;
  MainThread& main_thread_;
  DrivePlatform& drives_;
  DialogService& dialogs_;
  RunningJobs running_jobs_;
  std::mutex drive_calls_;
  std::atomic<std::chrono::steady_clock::time_point> refuse_streams_until_{};
  // Added before start, read-only once serving.
  std::map<std::pair<std::string, std::string>, AddedRoute> added_;
  std::set<std::string, std::less<>> added_paths_;
  std::shared_ptr<EventHub> hub_;
  LoopbackServer server_;
  std::thread listener_;
  int port_ = 0;
  std::string key_;
};

BridgeServer::BridgeServer(BridgeOptions options, MainThread& main_thread, DialogService& dialogs,
                           DrivePlatform& drives)
    : impl_(std::make_unique<Impl>(options, main_thread, dialogs, drives)) {}
BridgeServer::~BridgeServer() { impl_->stop(); }
void BridgeServer::add_route(const std::string& method, const std::string& path, AddedRoute route) {
  impl_->add_route(method, path, std::move(route));
}
Status BridgeServer::start() { return impl_->start(); }
std::string BridgeServer::page_url() const { return impl_->page_url(); }
int BridgeServer::port() const { return impl_->port(); }
AppHandle BridgeServer::app_handle() const { return impl_->app_handle(); }
RunningJobs& BridgeServer::running_jobs() { return impl_->running_jobs(); }
int BridgeServer::connected_streams() const { return impl_->connected_streams(); }
void BridgeServer::end_streams(std::chrono::milliseconds limit) { impl_->end_streams(limit); }
void BridgeServer::break_streams(std::chrono::milliseconds refuse_for) { impl_->break_streams(refuse_for); }
std::string BridgeServer::answer_request_bytes(std::string_view request) {
  return impl_->answer_request_bytes(request);
}
void BridgeServer::stop() { impl_->stop(); }

}  // namespace ondaria
