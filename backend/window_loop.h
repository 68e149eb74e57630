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

// Returns when the window is gone: no error when the user closed it (also
// during a run), an error when the logo does not decode ("embedded logo:
// ...") or the window cannot be opened ("could not open the window: ...").
diag::MaybeError run(const ConnectFn& connect);

}  // namespace app
