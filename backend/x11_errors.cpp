// The X error handler, reached through the Xlib that SDL has loaded, so the
// program needs no Xlib of its own to link (and none at all on Wayland).
#include "backend/x11_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <string_view>

#include "backend/log_line.h"

namespace app {
namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using GetErrorText = int (*)(Display*, int, char*, int);

// Set once before the handler is installed, read only by the handler.
GetErrorText errorText = nullptr;

// A window destroyed under the program fails every frame: after this many
// lines the log says so once and falls silent.
constexpr int kMostLogged = 10;
std::atomic<int> seen{0};

// Called by Xlib on whichever thread read the error, with that display
// locked: it must not make requests, so it only asks Xlib for the error's
// text (as Xlib's own handler does) and writes the line.
int logAndCarryOn(Display* display, XErrorEvent* event) {
  const int n = seen.fetch_add(1, std::memory_order_relaxed);
  if (n > kMostLogged) return 0;
  if (n == kMostLogged) {
    LogLine("X error: further errors are not logged");
    return 0;
  }
  char text[128] = "";
  if (errorText != nullptr) errorText(display, event->error_code, text, sizeof text);
  char line[256];
  std::snprintf(line, sizeof line, "X error ignored: %s; error %d, request %d.%d, resource 0x%lx",
                text, event->error_code, event->request_code, event->minor_code,
                static_cast<unsigned long>(event->resourceid));
  LogLine(line);
  return 0;
}

}  // namespace

void LogXErrors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  // The handle stays open: the handler lives as long as the process.
  auto setHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  errorText = reinterpret_cast<GetErrorText>(dlsym(xlib, "XGetErrorText"));
  if (setHandler != nullptr) setHandler(logAndCarryOn);
}

}  // namespace app
