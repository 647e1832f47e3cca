#pragma once
// The loopback HTTP bridge between the page and the back end: embedded files,
// POST /ipc/<command>, GET /events, behind a per-process key.
#include <chrono>
#include <memory>
#include <string>

#include "ipc/events.hpp"
#include "platform/drives.hpp"
#include "platform/error.hpp"
#include "shell/dialogs.hpp"
#include "shell/main_thread.hpp"

namespace ondaria {

struct BridgeOptions {
  int port = 0;                   // 0: a random free port
  bool scripted_dialogs = false;  // replace native dialogs by a queue filled through /test/dialogs
};

class BridgeServer {
 public:
  // `dialogs` is used unless scripted dialogs are asked for.
  BridgeServer(BridgeOptions options, MainThread& main_thread, DialogService& dialogs, DrivePlatform& drives);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds 127.0.0.1 and starts serving on background threads.
  Status start();
  // http://127.0.0.1:PORT/#key=HEX, the address the page is opened at.
  std::string page_url() const;
  int port() const;
  // The application handle jobs send their events through.
  AppHandle app_handle() const;
  // Number of connected event streams (the Windows front door ends when it drops to 0).
  int connected_streams() const;
  // Ends every event stream once what is queued on it is sent, waiting up to
  // `limit` for that; for a process about to end without stopping the server.
  void end_streams(std::chrono::milliseconds limit);
  // Ends the event streams as above (briefly), then stops serving.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ondaria
