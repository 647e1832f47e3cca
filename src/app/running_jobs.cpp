#include "app/running_jobs.hpp"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "ops/run_operation.hpp"
#include "platform/thread_priority.hpp"

namespace ondaria {

struct RunningJobs::Queue {
  struct Waiting {
    AppHandle app;
    OperationRequest request;
    JobAdmission admission;
  };

  JobRunner run;
  std::mutex mutex;
  std::deque<Waiting> waiting;
  bool thread_running = false;  // a job thread takes from `waiting` until it is empty

  // The job thread: the queued jobs in order, until none is left.
  static void drain(const std::shared_ptr<Queue>& queue) {
    yield_processor_to_the_window();
    for (;;) {
      std::unique_lock lock(queue->mutex);
      if (queue->waiting.empty()) {
        queue->thread_running = false;
        return;
      }
      Waiting next = std::move(queue->waiting.front());
      queue->waiting.pop_front();
      lock.unlock();
      queue->run(std::move(next.app), std::move(next.request), std::move(next.admission));
    }
  }
};

RunningJobs::RunningJobs(JobRunner run) : queue_(std::make_shared<Queue>()) {
  queue_->run = run ? std::move(run) : JobRunner(run_admitted_operation);
}

Status RunningJobs::queue(AppHandle app, OperationRequest request) {
  // Admitted here, on the caller's thread: a stop asked for as soon as the
  // start answered reaches the job even while it waits in the queue.
  JobAdmission admission;
  std::lock_guard lock(queue_->mutex);
  queue_->waiting.push_back(Queue::Waiting{std::move(app), std::move(request), std::move(admission)});
  if (queue_->thread_running) return {};
  try {
    std::thread([queue = queue_] { Queue::drain(queue); }).detach();
  } catch (const std::system_error& e) {
    queue_->waiting.pop_back();  // never to run: its admission ends with it
    return fail(plain_error(std::string("No se pudo iniciar el trabajo: ") + e.what()));
  }
  queue_->thread_running = true;
  return {};
}

bool RunningJobs::any() const { return job_running(); }

void RunningJobs::request_stop() { ondaria::request_stop(); }

bool RunningJobs::stop_before_exit(std::chrono::milliseconds limit) {
  ondaria::request_stop();
  return wait_for_no_job(limit);
}

}  // namespace ondaria
