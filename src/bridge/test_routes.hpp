#pragma once
// The routes under /test/ that only ondaria-serve --scripted-dialogs adds, for
// the page's end-to-end tests and benchmarks: dialogs answered from a queue
// the tests fill and read back (or held open), drive calls held at a gate,
// events fed onto the stream without a job, and a stand-in job that sends a
// big job's events.
#include <atomic>
#include <cstdint>
#include <memory>

#include "bridge/bridge_server.hpp"
#include "bridge/gated_drives.hpp"
#include "bridge/scripted_dialogs.hpp"

namespace ondaria {

class TestRoutes {
 public:
  explicit TestRoutes(DrivePlatform& real_drives) : drives_(real_drives) {}
  // The dialogs to give the bridge: answered from the queue /test/dialogs fills.
  DialogService& dialogs() { return dialogs_; }
  // The drives to give the bridge: the real ones behind the gate /test/drives works.
  DrivePlatform& drives() { return drives_; }
  // Adds the routes to `server`, before it starts; both must outlive its serving.
  void add_to(BridgeServer& server);

 private:
  ScriptedDialogs dialogs_;
  GatedDrives drives_;
  // Shared with a detached stand-in job that may outlive a request.
  std::shared_ptr<std::atomic<std::int64_t>> synthetic_finished_at_ms_ =
      std::make_shared<std::atomic<std::int64_t>>(-1);
};

}  // namespace ondaria
