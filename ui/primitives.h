// The drawing primitives the header and the screens are built from: a
// full-area fill, a filled rounded rectangle, a hairline, text labels, a
// pill-shaped chip and the buttons, plus the "content first, background
// beneath" recording that the chips, buttons and boxes share.
#pragma once

#include <optional>
#include <string>

#include <imgui.h>

#include "ui/clickable.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace ui {

// The whole maximum area in one colour, square corners.
Dims fillBackground(const Ctx& ctx, ImU32 col);

// The corner radius in pixels that roundedRect uses for a w x h box.
int clampRadius(int w, int h, int radiusPx);

// A filled rectangle of w x h pixels at the origin with corners rounded by
// radiusDp, clamped to half the shorter side. Draws nothing when w or h <= 0.
void roundedRect(const Ctx& ctx, int w, int h, ImU32 col, float radiusDp);

// A 1 dp rule across the maximum width in colLine.
Dims hairline(const Ctx& ctx);

// Text wrapping within the maximum width.
Widget label(Weight w, ImU32 col, std::string text, int sizeSp);

// Text limited to one line: cut at the end with an ellipsis mark when it
// does not fit the maximum width.
Widget lineLabel(Weight w, ImU32 col, std::string text, int sizeSp);

// Lays out the content, then paints a background of the content's size
// beneath it (`paint` receives the context at the content's corner and
// the content's size) and yields the content's size.
using Painter = std::function<void(const Ctx&, Dims)>;
Dims withBackground(const Ctx& ctx, const Widget& content, const Painter& paint);
// The common case: a rounded rectangle in one colour.
Dims onRoundedRect(const Ctx& ctx, ImU32 col, float radiusDp, const Widget& content);

// A pill-shaped badge with white semi-bold 13 sp text.
Dims chip(const Ctx& ctx, ImU32 col, const std::string& text);

// A clickable area over content that yields its size: registers clicks
// for the state and reports hover/press for the feedback. `paint` draws
// background and feedback beneath the content.
// It is declared to screen readers as a push button named by the texts in
// it (or by `accessName`), or as a toggle button when `checked` says
// whether it is pressed.
Dims clickableArea(const Ctx& ctx, Clickable& clk, const Widget& content,
                   const std::function<void(const Ctx&, Dims, const Clickable&)>& paint,
                   std::optional<bool> checked = std::nullopt, const std::string& accessName = {});

// A container (a screen, a list, a card) for screen readers, open while it
// lives; nothing when none listens.
class AccessGroup {
 public:
  AccessGroup(const Ctx& ctx, AccessId id, const std::string& name);
  ~AccessGroup();
  AccessGroup(const AccessGroup&) = delete;
  AccessGroup& operator=(const AccessGroup&) = delete;
  // Its height once its content is laid out; returns d.
  Dims fit(Dims d);

 private:
  AccessBuilder* acc_;
};

// Translucent hover/press feedback over a rounded area.
void pressFeedback(const Ctx& ctx, Dims d, const Clickable& clk, float radiusDp);

// The corner radii of the controls in dp, for their shapes and their focus
// rings alike.
inline constexpr float kButtonRadiusDp = 9;    // the buttons; the cards' rings too
inline constexpr float kLanguageRadiusDp = 6;  // the language switch's buttons
inline constexpr float kFieldRadiusDp = 8;     // the name field's box

Dims button(const Ctx& ctx, Clickable& clk, const std::string& text, ImU32 textCol, ImU32 fill);
Dims primaryButton(const Ctx& ctx, Clickable& clk, const std::string& text);
Dims secondaryButton(const Ctx& ctx, Clickable& clk, const std::string& text);

}  // namespace ui
