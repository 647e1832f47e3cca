#include "desktop/gtk/gtk_main_thread.hpp"

#include <glib.h>

#include <future>

namespace ondaria {
namespace {

struct QueuedWork {
  std::function<void()> work;
  std::promise<void> done;
};

gboolean run_queued(gpointer data) {
  auto* queued = static_cast<QueuedWork*>(data);
  queued->work();
  queued->done.set_value();
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkMainThread::GtkMainThread() : owner_(std::this_thread::get_id()) {}

void GtkMainThread::hand_over(std::function<void()> work) {
  // Work that is already on the loop's thread (a dialog asked for by a
  // command, say) runs in place: queueing it would wait for itself.
  if (is_current()) {
    work();
    return;
  }
  // An idle source, not g_main_context_invoke: the latter may run the work on
  // the calling thread when the loop is between iterations.
  QueuedWork queued{std::move(work), {}};
  auto finished = queued.done.get_future();
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, &queued, nullptr);
  finished.wait();
}

}  // namespace ondaria
