// Loading the accessibility module and feeding it the frames.
#include "a11y/access.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "a11y/session_bus.h"

#ifndef HOPWISE_A11Y_MODULE_DIR
#define HOPWISE_A11Y_MODULE_DIR "../lib/hopwise-client"
#endif

namespace a11y {

namespace {

constexpr const char* kModuleFile = "hopwise-a11y.so";

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string modulePath() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the length n. On failure the
  // bare file name is left to dlopen's own search.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return kModuleFile;
  std::string dir(exe, static_cast<std::size_t>(n));
  // Cuts after the last slash and keeps it: /opt/app/bin/prog gives /opt/app/bin/, and the default
  // install path becomes /opt/app/bin/../lib/hopwise-client/.
  dir.erase(dir.rfind('/') + 1);
  const std::string beside = dir + kModuleFile;
  if (access(beside.c_str(), R_OK) == 0) return beside;
  return dir + HOPWISE_A11Y_MODULE_DIR + "/" + kModuleFile;
}

std::unique_ptr<Access> Access::start(std::string appName, std::function<void()> wake) {
  const std::optional<std::string> bus = sessionBusAddress();
  if (!bus) return nullptr;
  std::unique_ptr<Access> a(new Access(std::move(appName), std::move(wake)));
  a->watch_ = std::make_unique<StatusWatch>(*bus, a->wake_);
  return a;
}

Access::~Access() {
  watch_.reset();  // no more wake-ups from its thread
  // Closing the toolkit can still call the Host side, so it happens here; left to member
  // destruction, requests_ would be gone before it.
  toolkit_.reset();
}

bool Access::open() {
  if (moduleMissing_) return false;
  // Loaded once and never unloaded: the GTypes it registers cannot be.
  static OpenToolkitFn openFn = [] {
    void* lib = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr ? reinterpret_cast<OpenToolkitFn>(dlsym(lib, kOpenToolkitSymbol)) : nullptr;
  }();
  if (openFn == nullptr) {
    moduleMissing_ = true;
    return false;
  }
  // openFn may already dispatch bus calls that read the mirror, so the tree of an earlier opening
  // has to be gone before it runs.
  mirror_ = Mirror();
  toolkit_.reset(openFn(this, kToolkitAbi));
  return toolkit_ != nullptr;
}

bool Access::turn() {
  bool want = false;
  const bool enabled = watch_->enabled();
  if (enabled && !toolkit_) {
    want = open();
  } else if (!enabled && toolkit_) {
    toolkit_.reset();
    mirror_ = Mirror();
    requests_.clear();
  }
  if (toolkit_) toolkit_->pump();
  // The old focus kept on after its screen went is taken away by a frame.
  return want || !requests_.empty() || mirror_.lingerDue(nowMs());
}

void Access::frame(const ui::AccessTree& tree, bool active, int x, int y) {
  if (!toolkit_) return;
  x_ = x;
  y_ = y;
  toolkit_->send(mirror_.update(tree, active, nowMs()));
}

bool Access::key(const KeyEvent& k) { return toolkit_ && toolkit_->key(k); }

std::vector<ui::AccessRequest> Access::takeRequests() {
  std::vector<ui::AccessRequest> out;
  out.swap(requests_);
  return out;
}

void Access::origin(int* x, int* y) const {
  *x = x_;
  *y = y_;
}

void Access::request(ui::AccessRequest r) {
  requests_.push_back(std::move(r));
  wake_();
}

}  // namespace a11y
