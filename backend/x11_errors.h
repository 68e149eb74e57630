// X protocol errors logged, never fatal. Xlib's own handler prints the error
// and ends the process with status 1, and SDL's (installed when its X11
// driver starts) hands on to it. But a failed request about the window is no
// reason to end the program: closing the window races SDL's wake-up message,
// which a worker thread sends to the window on SDL's second X connection
// while the window is being destroyed on the first, and a window destroyed
// under the program by another client fails every later drawing request.
#pragma once

namespace app {

// Once SDL's X11 driver is up: from then on every X protocol error is logged
// on standard error (the first few; a flood is cut short) and the program
// carries on. Does nothing under any other video driver.
void LogXErrors();

}  // namespace app
