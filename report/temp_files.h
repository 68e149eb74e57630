// The temporary files a save is writing, removed if the process is killed by
// SIGINT, SIGTERM or SIGHUP before they got their names: an interrupted save
// leaves nothing behind. A fixed table, so the signal handler only reads
// memory that already exists and calls unlinkat.
#pragma once

#include <cstddef>
#include <string>

namespace diag {

// At most this many temporary files are tracked at once; a save beyond it is
// still written, only not cleaned up after a kill.
inline constexpr std::size_t kMaxTrackedTempFiles = 16;

// Tracks the file `name` in the folder open as `dirFd` until the object goes
// (or Release is called). The first one installs the handlers, and only for
// signals that would end the process: a signal the program ignores or
// handles itself (the window's quit) is left to it, and the save finishes.
class TempFileGuard {
 public:
  TempFileGuard(int dirFd, const std::string& name);
  ~TempFileGuard() { Release(); }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

  // The file has its final name or is removed: no longer the handler's.
  void Release();

 private:
  int slot_ = -1;
};

}  // namespace diag
