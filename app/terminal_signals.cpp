// The terminal roads' signals.
#include "app/terminal_signals.h"

#include <ctime>

namespace app {

SignalsCancel::SignalsCancel(std::shared_ptr<diag::CancelToken> token) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &before_);
  watcher_ = std::thread([this, token = std::move(token)] {
    const timespec step{0, 50 * 1000 * 1000};  // how soon the watcher sees the road has ended
    while (!stop_.load()) {
      if (sigtimedwait(&set_, nullptr, &step) > 0) {
        caught_.store(true);
        token->cancel();
        return;
      }
    }
  });
}

SignalsCancel::~SignalsCancel() {
  stop_.store(true);
  watcher_.join();
  const timespec now{0, 0};
  while (sigtimedwait(&set_, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

IgnoreBrokenPipe::IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &before_);
}

IgnoreBrokenPipe::~IgnoreBrokenPipe() { sigaction(SIGPIPE, &before_, nullptr); }

}  // namespace app
