// Bounded batches of probe tasks: one owned thread per task, joined before
// return; and one task beside the caller's work, joined on demand.
#include "probe/bounded_tasks.h"

#include <algorithm>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#include "probe/cancel.h"

namespace diag {
namespace {

// Takes a slot for the life of the object and gives it back on every way out.
class SlotGuard {
 public:
  explicit SlotGuard(std::counting_semaphore<>& sem) : sem_(sem) { sem_.acquire(); }
  ~SlotGuard() { sem_.release(); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  std::counting_semaphore<>& sem_;
};

}  // namespace

void runBounded(std::size_t count, int64_t parallel, const std::function<void(std::size_t)>& task,
                const ThreadStarter& start) {
  if (count == 0) return;
  const auto slots = static_cast<std::ptrdiff_t>(
      std::clamp<int64_t>(parallel, 1, static_cast<int64_t>(count)));
  std::counting_semaphore<> sem(slots);

  // The caller's cancellation reaches every task; a task that gets its slot
  // after the run was cancelled does not start its probe.
  const std::shared_ptr<CancelToken> cancel = currentCancel();
  auto body = [&sem, &task, &cancel](std::size_t i) {
    CancelScope scope(cancel);
    SlotGuard slot(sem);
    if (cancelRequested()) return;
    try {
      task(i);
    } catch (...) {
      // A probe that fails leaves its element as it was; the batch goes on.
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads.push_back(start([&body, i] { body(i); }));
    } catch (const std::system_error&) {
      body(i);  // no thread to spare: measure this one here rather than drop it
    }
  }
  for (auto& t : threads) t.join();
}

TaskBeside::TaskBeside(std::function<void()> task, const ThreadStarter& start)
    : task_(std::move(task)) {
  const std::shared_ptr<CancelToken> cancel = currentCancel();
  try {
    thread_ = start([this, cancel] {
      CancelScope scope(cancel);
      try {
        task_();
      } catch (...) {
        // A probe that fails leaves its results as they were.
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      ended_cv_.notify_all();
    });
  } catch (const std::system_error&) {
    pending_ = true;  // no thread to spare: the task runs when joined
  }
}

TaskBeside::~TaskBeside() { join(); }

bool TaskBeside::waitUntil(std::chrono::steady_clock::time_point until) {
  if (pending_) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_cv_.wait_until(lock, until, [this] { return ended_; });
}

void TaskBeside::join() {
  if (thread_.joinable()) thread_.join();
  if (!pending_) return;
  pending_ = false;
  try {
    task_();
  } catch (...) {
  }
}

}  // namespace diag
