// Time from exec to a window being mapped: starts the given program and
// polls the X display every 10 ms until a viewable top-level window whose
// name contains the given text appears. Prints "<pid> <milliseconds>" and
// leaves the program running (the caller measures and ends it). Not a test:
// used by the window benchmark.
//
//   hopwise_time_to_map NAME PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

bool mappedWithName(Display* d, Window w, const char* name, int depth) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) != 0 && title != nullptr) {
      const bool match = std::strstr(title, name) != nullptr;
      XFree(title);
      if (match) return true;
    }
  }
  if (depth == 0) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i)
    found = mappedWithName(d, children[i], name, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go while we look

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NAME PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  // A display that has just started can refuse its first connections.
  Display* d = nullptr;
  for (int i = 0; i < 50 && d == nullptr; ++i) {
    d = XOpenDisplay(nullptr);
    if (d == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (d == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  XSetErrorHandler(ignoreXErrors);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The program's output is not ours to wait for.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  for (int i = 0; i < 3000; ++i) {  // at most 30 s
    if (mappedWithName(d, DefaultRootWindow(d), argv[1], 2)) {
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      std::printf("%d %.0f\n", static_cast<int>(pid), ms);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("%d timeout\n", static_cast<int>(pid));
  return 1;
}
