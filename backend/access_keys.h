// SDL's key events in the form the desktop's key listeners know (X keysyms,
// X keycodes of the evdev layout, GDK modifier bits), for the screen
// reader's own key commands.
#pragma once

#include <SDL.h>

#include "a11y/toolkit.h"

namespace app {

// The key of a key-down or key-up event.
a11y::KeyEvent accessKey(const SDL_KeyboardEvent& ev);

}  // namespace app
