// The program's window: opens it, connects the interface to the program's
// actions, and drives its event loop until it is closed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "text/error.h"
#include "ui/state.h"
#include "ui/ui.h"

namespace app {

// What the window's buttons are connected to: given the run state, a wake-up
// that is safe from any thread and a way to read the name typed in the
// window, the program returns the interface's callbacks. They must stay
// valid until run() returns.
using ConnectFn = std::function<ui::Callbacks(std::shared_ptr<ui::State> state,
                                              std::function<void()> wake,
                                              std::function<std::string()> clientName)>;

// Returns when the user has closed the window (also during a run), with no
// error. The window and SDL are then left as they are, since a run's worker
// may still be waking the window: the caller ends the process at once. An
// error when the logo does not decode ("embedded logo: ...") or the window
// cannot be opened ("could not open the window: ..."); nothing is left then.
diag::MaybeError run(const ConnectFn& connect);

}  // namespace app
