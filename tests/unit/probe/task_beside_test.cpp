// A task beside the caller's work: it runs on its own thread under the
// caller's cancellation token, it is always done once joined, and a system
// without a thread to give still gets it done.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "probe/bounded_tasks.h"
#include "probe/cancel.h"
#include "probe/probe_env.h"

namespace diag {
namespace {

TEST(TaskBeside, RunsOnItsOwnThreadUnderTheCallersToken) {
  auto token = std::make_shared<CancelToken>();
  CancelScope scope(token);
  token->cancel();
  std::atomic<bool> sawCancel{false};
  std::thread::id ranOn;
  {
    TaskBeside task(
        [&] {
          ranOn = std::this_thread::get_id();
          sawCancel = cancelRequested();
        },
        StartSystemThread);
    task.join();
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(sawCancel);
  }

  // Left without join(), the destructor waits for it.
  std::atomic<int> done{0};
  {
    TaskBeside task([&] { done = 1; }, StartSystemThread);
  }
  EXPECT_EQ(done, 1);
}

TEST(TaskBeside, WithoutAThreadItRunsWhenJoined) {
  const ThreadStarter none = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  int runs = 0;
  {
    TaskBeside task([&] { ++runs; }, none);
    EXPECT_EQ(runs, 0) << "not before the caller asks for it";
    task.join();
    EXPECT_EQ(runs, 1);
    task.join();
    EXPECT_EQ(runs, 1) << "once only";
  }
  EXPECT_EQ(runs, 1);

  // A task that throws is done all the same, on either way.
  for (const ThreadStarter& start : {ThreadStarter(StartSystemThread), none}) {
    TaskBeside task([] { throw std::runtime_error("probe failed"); }, start);
    EXPECT_NO_THROW(task.join());
  }
}

}  // namespace
}  // namespace diag
