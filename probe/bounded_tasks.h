// Runs a batch of probe tasks at once, at most `parallel` inside their slot at
// a time, and returns only when every one of them has finished; and one task
// beside the caller's own work, joined when the caller needs its result.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "probe/probe_env.h"

namespace diag {

// Calls task(i) for every i in [0, count) on its own thread, started with
// `start`. All threads start immediately; a counting semaphore of `parallel`
// slots (at least 1) bounds how many run `task` at the same moment. A thread
// that cannot be started runs its task on the calling thread instead, so the
// batch always completes. `task` must write only its own element of whatever
// it fills in. Every task runs under the caller's cancellation token; once it
// is cancelled, tasks still waiting for a slot are skipped and leave their
// element as it was.
void runBounded(std::size_t count, int64_t parallel, const std::function<void(std::size_t)>& task,
                const ThreadStarter& start);

// One task that runs on its own thread, started with `start`, beside the
// caller's work, under the caller's cancellation token. The object owns the thread: join() waits for
// the task, and so does the destructor on every way out. A thread that cannot
// be started runs the task in join() instead, so it always completes. The
// caller must not touch what the task writes before join() returns.
class TaskBeside {
 public:
  TaskBeside(std::function<void()> task, const ThreadStarter& start);
  ~TaskBeside();
  TaskBeside(const TaskBeside&) = delete;
  TaskBeside& operator=(const TaskBeside&) = delete;
  void join();
  // Waits until the task has ended, or until `until`; true when it has
  // ended, and also when it has no thread of its own (it runs in join()).
  bool waitUntil(std::chrono::steady_clock::time_point until);

 private:
  std::function<void()> task_;
  std::thread thread_;
  bool pending_ = false;  // the task has yet to run on the caller's thread
  std::mutex mutex_;      // guards ended_
  std::condition_variable ended_cv_;
  bool ended_ = false;
};

}  // namespace diag
