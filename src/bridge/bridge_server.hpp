#pragma once
// The loopback HTTP bridge between the page and the back end: embedded files,
// POST /ipc/<command>, GET /events, behind a per-process key.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/running_jobs.hpp"
#include "bridge/dialogs.hpp"
#include "bridge/main_thread.hpp"
#include "ipc/events.hpp"
#include "ops/job_options.hpp"
#include "platform/drives.hpp"
#include "platform/error.hpp"

namespace ondaria {

struct BridgeOptions {
  int port = 0;  // 0: a random free port
  // What runs each started job; empty: the real runner. A stand-in lets a
  // harness feed the server any request without a job touching files.
  RunningJobs::JobRunner run_job;
  // How the real runner runs jobs.
  JobOptions jobs;
};

// What a route added to the bridge answers.
struct RouteAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// A route added to the bridge: from the request's body (empty for GET), its answer.
using AddedRoute = std::function<RouteAnswer(const std::string& body)>;

class BridgeServer {
 public:
  BridgeServer(BridgeOptions options, MainThread& main_thread, DialogService& dialogs, DrivePlatform& drives);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Adds `method` ("GET" or "POST") on `path` beside the bridge's own routes,
  // behind the same key and body limit; for a front door made for tests.
  // Only before start().
  void add_route(const std::string& method, const std::string& path, AddedRoute route);
  // Binds 127.0.0.1 and starts serving on background threads.
  Status start();
  // http://127.0.0.1:PORT/#key=HEX, the address the page is opened at.
  std::string page_url() const;
  int port() const;
  // The application handle jobs send their events through.
  AppHandle app_handle() const;
  // The jobs, as the bridge's commands see them.
  RunningJobs& running_jobs();
  // Number of connected event streams (the Windows front door ends when it drops to 0).
  int connected_streams() const;
  // Ends every event stream once what is queued on it is sent, waiting up to
  // `limit` for that; for a process about to end without stopping the server.
  void end_streams(std::chrono::milliseconds limit);
  // Ends every event stream at once and answers new ones 503 for
  // `refuse_for`: the gap a page whose reading stalled meets, made at will
  // for tests of what the page does after it.
  void break_streams(std::chrono::milliseconds refuse_for);
  // One request's bytes served as a connection's first request would be,
  // with no socket (after start()): the bytes of the answer, or nothing when
  // the head is not whole or asks for the event stream (which waits for
  // events, not for bytes). For tools that drive the whole request path.
  std::string answer_request_bytes(std::string_view request);
  // Ends the event streams as above (briefly), then stops serving.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ondaria
