/*
 * Runs queued jobs one at a time on a detached thread that is started when needed and ends when
 * the queue is empty. Callers and that thread share one Queue under one mutex, which is released
 * only while a job runs. Each job's stop source and pause move with it from the waiting list to
 * the running slots, so stop and pause requests reach it in either place.
 */
#include "app/running_jobs.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "ops/run_operation.hpp"
#include "platform/thread_priority.hpp"

namespace ondaria {

struct RunningJobs::Queue {
  struct Waiting {
    AppHandle app;
    OperationRequest request;
    std::stop_source stop;
    std::shared_ptr<JobPause> pause;
  };

  JobRunner run;
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::deque<Waiting> waiting;
  std::optional<std::stop_source> running;  // the stop of the job being run
  std::shared_ptr<JobPause> running_pause;  // and its pause
  bool thread_running = false;  // a job thread takes from `waiting` until it is empty

  // Counts the thread as well as the queue, because a job being run has already left `waiting`.
  bool busy() const { return thread_running || !waiting.empty(); }

  // The job thread: the queued jobs in order, until none is left.
  static void drain(const std::shared_ptr<Queue>& queue) {
    yield_processor_to_the_window();
    std::unique_lock lock(queue->mutex);
    for (;;) {
      // The emptiness check and the clearing of thread_running share one hold of the lock. A job
      // queued before it is found here, and one queued after it starts a new thread; none is left
      // without a thread.
      if (queue->waiting.empty()) {
        queue->thread_running = false;
        queue->running.reset();
        queue->running_pause.reset();
        queue->idle.notify_all();
        return;
      }
      Waiting next = std::move(queue->waiting.front());
      queue->waiting.pop_front();
      // Set under the same lock that took the job off the queue, so no stop or pause can fall
      // between the two places.
      queue->running = next.stop;
      queue->running_pause = next.pause;
      // Released for the length of the job; otherwise queue, request_stop and pause would block
      // until it ended.
      lock.unlock();
      queue->run(std::move(next.app), std::move(next.request), next.stop.get_token(), next.pause);
      lock.lock();
      queue->running.reset();
      queue->running_pause.reset();
    }
  }
};

RunningJobs::RunningJobs(JobRunner run, JobOptions options) : queue_(std::make_shared<Queue>()) {
  if (!run)
    run = [options](AppHandle app, OperationRequest request, std::stop_token stop, std::shared_ptr<JobPause> pause) {
      run_operation(std::move(app), std::move(request), JobControls{std::move(stop), options, {}, std::move(pause)});
    };
  queue_->run = std::move(run);
}

Status RunningJobs::queue(AppHandle app, OperationRequest request) {
  std::lock_guard lock(queue_->mutex);
  queue_->waiting.push_back(Queue::Waiting{std::move(app), std::move(request), std::stop_source(), std::make_shared<JobPause>()});
  if (queue_->thread_running) return {};
  try {
    // The thread holds its own reference to the queue, so the state outlives this object if a job
    // is still running. Its first lock waits until this method returns, by which time
    // thread_running is set.
    std::thread([queue = queue_] { Queue::drain(queue); }).detach();
  } catch (const std::system_error& e) {
    // The lock is still held, so the last entry is the one added above.
    queue_->waiting.pop_back();  // never to run
    return fail(plain_error(std::string("No se pudo iniciar el trabajo: ") + e.what()));
  }
  queue_->thread_running = true;
  return {};
}

bool RunningJobs::any() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->busy();
}

void RunningJobs::request_stop() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->running) queue_->running->request_stop();
  for (auto& waiting : queue_->waiting) waiting.stop.request_stop();
}

void RunningJobs::pause() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->running_pause) queue_->running_pause->pause();
  for (auto& waiting : queue_->waiting) waiting.pause->pause();
}

void RunningJobs::resume() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->running_pause) queue_->running_pause->resume();
  for (auto& waiting : queue_->waiting) waiting.pause->resume();
}

bool RunningJobs::paused() const {
  std::lock_guard lock(queue_->mutex);
  // The running job decides; with none running, the front of the queue does, as the next to start.
  if (queue_->running_pause) return queue_->running_pause->paused();
  return !queue_->waiting.empty() && queue_->waiting.front().pause->paused();
}

bool RunningJobs::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(queue_->mutex);
  return queue_->idle.wait_for(lock, limit, [this] { return !queue_->busy(); });
}

bool RunningJobs::stop_before_exit(std::chrono::milliseconds limit) {
  request_stop();
  return wait_until_idle(limit);
}

}  // namespace ondaria
