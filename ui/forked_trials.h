// Runs trials in a forked child process, so that a failed internal check of
// the toolkit ends the child and becomes a reported failure, rather than
// ending the program. Dear ImGui's checks call the C library's assert, which
// may not throw through the toolkit's frames; the child instead sends the
// check's message to the parent and exits.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ui {

struct TrialOutcome {
  bool Ran = false;  // the trial returned; Text is what it returned
  std::string Text;  // otherwise why it did not: "panic: ..."
};

// Runs trial(0) to trial(count - 1), in order, in one forked child and
// returns their outcomes in the same order. A trial whose toolkit check
// fails, that throws, that dies or that gives no result within `bound`
// fails with a fault text, and the trials after it run on in a fresh child.
// Nothing a trial changes reaches this process. Fork copies only the calling
// thread: call this while no other thread holds a lock the trials need.
std::vector<TrialOutcome> runForkedTrials(int count, const std::function<std::string(int)>& trial,
                                          std::chrono::milliseconds bound);

}  // namespace ui
