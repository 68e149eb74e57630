// The program's window: opens it, connects the interface to the engine
// through the user actions, and drives its event loop until it is closed.
#pragma once

#include "diag/error.h"

namespace app {

// Returns when the window is gone: no error when the user closed it (also
// during a run), an error when the logo does not decode ("embedded logo:
// ...") or the window cannot be opened ("could not open the window: ...").
diag::MaybeError run();

}  // namespace app
