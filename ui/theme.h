// The visual vocabulary of the window: the eleven-colour palette, the font
// files read at start, the theme every screen draws with, and the fonts
// rasterised into Dear ImGui's atlas (one per text size and weight).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

namespace ui {

// Non-premultiplied #RRGGBBAA as Dear ImGui's packed colour.
constexpr ImU32 rgba(uint32_t v) {
  return IM_COL32((v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}
// The same colour with another alpha.
constexpr ImU32 withAlpha(ImU32 c, unsigned a) {
  return (c & ~IM_COL32_A_MASK) | (ImU32(a & 0xFF) << IM_COL32_A_SHIFT);
}

inline constexpr ImU32 colBg = rgba(0xFFFFFFFF);
inline constexpr ImU32 colText = rgba(0x2E3338FF);
inline constexpr ImU32 colMuted = rgba(0x6B7178FF);
inline constexpr ImU32 colFaint = rgba(0x9AA0A6FF);
inline constexpr ImU32 colLine = rgba(0xE6E8EBFF);
inline constexpr ImU32 colSurface = rgba(0xF7F8F9FF);
inline constexpr ImU32 colAccent = rgba(0x2781E9FF);
inline constexpr ImU32 colNavy = rgba(0x083153FF);
inline constexpr ImU32 colOK = rgba(0x1A7F4BFF);
inline constexpr ImU32 colWarn = rgba(0xB26A00FF);
inline constexpr ImU32 colCrit = rgba(0xC0392BFF);

// OpenType weight classes.
enum class Weight : int { Normal = 400, SemiBold = 600, Bold = 700 };

struct FontFile {
  std::string path;
  Weight weight = Weight::Normal;
};

// Operating-system name -> font files, tried in order. The program is built
// for Linux only, so "linux" is the one entry; any other name gets the
// built-in faces alone.
const std::map<std::string, std::vector<FontFile>>& fontFiles();

inline constexpr const char* kFamily = "DorvantexUI";

// One parsed font face. File faces own their bytes; built-in faces point
// into the program image.
struct Face {
  std::string Family;  // "DorvantexUI" for file faces, the built-in family otherwise
  std::string Style = "Regular";
  Weight W = Weight::Normal;
  bool BuiltIn = false;
  std::shared_ptr<const std::vector<unsigned char>> Owned;
  std::span<const unsigned char> Data;
};

struct LoadedFaces {
  std::vector<Face> Faces;
  std::string Family;  // "DorvantexUI", or empty when no file loaded
};

// Reads and parses the font files listed for the system; unreadable or
// invalid files are skipped silently. The built-in faces follow the loaded
// ones, or stand alone when none loaded.
LoadedFaces loadFaces(const std::string& os);
LoadedFaces loadFacesFrom(const std::vector<FontFile>& files);

// The built-in fallback family (normal and bold), carried in the program.
std::vector<Face> builtInFaces();

// Whether the bytes parse as a TrueType/OpenType font.
bool parsesAsFont(std::span<const unsigned char> data);

struct Theme {
  std::vector<Face> Faces;
  std::string Family;  // empty: the built-in family is used
};

std::shared_ptr<const Theme> NewTheme(const std::string& os);

// Every text size (sp) and weight the screens draw with; the atlas holds
// these and no others. 14 sp normal comes first: it is the atlas default,
// which the name editor uses.
struct TextFont {
  int SizeSp;
  Weight W;
};
inline constexpr TextFont kTextFonts[] = {
    {14, Weight::Normal}, {14, Weight::SemiBold}, {11, Weight::Normal}, {12, Weight::Normal},
    {12, Weight::SemiBold}, {13, Weight::Normal}, {13, Weight::SemiBold}, {20, Weight::SemiBold},
    {26, Weight::SemiBold}};

// Clears the atlas and adds one font per entry of kTextFonts rasterised at
// size * pxPerSp pixels, the theme's family first with the built-in faces
// merged behind it for missing glyphs, then builds it (alpha only). The
// built atlas no longer refers to the theme; rebuilding means calling this
// again.
void buildFonts(const Theme& th, ImFontAtlas& atlas, float pxPerSp);

// The face used for a requested weight: the nearest weight among the
// family's faces (heavier first above 500, lighter first below).
const Face* pickFace(const std::vector<Face>& faces, bool builtIn, Weight w);

// The font for a text size and weight in the current context's atlas;
// never null while a context with a built atlas is current (falls back to
// the atlas default).
ImFont* fontFor(int sizeSp, Weight w);

}  // namespace ui
