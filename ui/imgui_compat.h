// The few things this program needs from Dear ImGui's internals, behind
// named functions. Only imgui_compat.cpp includes imgui_internal.h, whose
// contents change between toolkit releases without notice: a newer
// toolkit then breaks this one file, not every user of it.
#pragma once

#include <optional>

#include <imgui.h>

namespace ui::imgui_compat {

// Makes the font pushed last draw at `px` pixels, whatever size its atlas
// was rasterised at (the editor and the widgets read the context's size).
void setFontSizePx(float px);

// Text clipped to [a, b] with an ellipsis where it no longer fits; `size`
// is the text's measured size when already known, else null.
void renderTextEllipsis(ImDrawList* list, ImVec2 a, ImVec2 b, float clipMaxX, float ellipsisMaxX,
                        const char* text, const ImVec2* size);

// Marks the widgets submitted until popNoTabStop() as outside the
// toolkit's own Tab order.
void pushNoTabStop();
void popNoTabStop();

// Whether the key mapped to the toolkit's named key `key` went down this
// frame (or, with `repeat`, repeated while held).
bool namedKeyPressed(ImGuiKey key, bool repeat);

// Whether a text editor has the keyboard.
bool textEditorActive();

// Makes the text editor that has the keyboard let go of it; nothing when
// none has.
void releaseTextEditor();

// The active text editor's caret clock in seconds, as the toolkit blinks it
// (negative just after typing); nothing when no editor has the keyboard.
std::optional<float> caretClock();

// Whether the current window already has the child window `id`.
bool childWindowExists(const char* id);

// The vertical scroll the next window begins its frame at.
void setNextWindowScrollY(float y);

}  // namespace ui::imgui_compat
