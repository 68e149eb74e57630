// Runs a batch of probe tasks at once, at most `parallel` inside their slot at
// a time, and returns only when every one of them has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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

}  // namespace diag
