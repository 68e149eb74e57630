// Palette, font files, the theme object and the atlas fonts.
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "assets/embedded.h"

namespace ui {

const std::map<std::string, std::vector<FontFile>>& fontFiles() {
  static const std::map<std::string, std::vector<FontFile>> table = {
      {"linux",
       {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", Weight::Normal},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", Weight::Bold}}},
  };
  return table;
}

bool parsesAsFont(std::span<const unsigned char> data) {
  if (data.empty()) return false;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0;
  // Dear ImGui's rasteriser needs outlines it can scale.
  if (ok) ok = FT_IS_SCALABLE(face);
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok;
}

// One read of the known size: the layout self-test creates dozens of
// interface objects, and each reads the font files anew.
static std::shared_ptr<const std::vector<unsigned char>> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff size = in.tellg();
  if (size < 0) return nullptr;
  auto bytes = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) return nullptr;
  return bytes;
}

std::vector<Face> builtInFaces() {
  std::vector<Face> faces(2);
  faces[0].Family = faces[1].Family = "Liberation Sans";
  faces[0].BuiltIn = faces[1].BuiltIn = true;
  faces[0].W = Weight::Normal;
  faces[0].Data = assets::FallbackSansRegular();
  faces[1].W = Weight::Bold;
  faces[1].Style = "Bold";
  faces[1].Data = assets::FallbackSansBold();
  return faces;
}

LoadedFaces loadFacesFrom(const std::vector<FontFile>& files) {
  LoadedFaces out;
  for (const FontFile& f : files) {
    auto bytes = readWhole(f.path);
    if (!bytes || !parsesAsFont(*bytes)) continue;
    Face face;
    face.Family = kFamily;
    face.W = f.weight;
    face.Owned = bytes;
    face.Data = *bytes;
    out.Faces.push_back(std::move(face));
  }
  if (!out.Faces.empty()) out.Family = kFamily;
  for (Face& f : builtInFaces()) out.Faces.push_back(std::move(f));
  return out;
}

LoadedFaces loadFaces(const std::string& os) {
  const auto& table = fontFiles();
  auto it = table.find(os);
  return loadFacesFrom(it == table.end() ? std::vector<FontFile>{} : it->second);
}

std::shared_ptr<const Theme> NewTheme(const std::string& os) {
  auto th = std::make_shared<Theme>();
  LoadedFaces lf = loadFaces(os);
  th->Faces = std::move(lf.Faces);
  th->Family = std::move(lf.Family);
  return th;
}

const Face* pickFace(const std::vector<Face>& faces, bool builtIn, Weight w) {
  const int want = static_cast<int>(w);
  const Face* best = nullptr;
  int bestRank = 0;
  for (const Face& f : faces) {
    if (f.BuiltIn != builtIn || f.Data.empty()) continue;
    const int have = static_cast<int>(f.W);
    const int dist = std::abs(have - want);
    // Heavier candidates come first for bold-ish requests, lighter ones for
    // the rest; among them the nearest wins.
    const bool preferred = want > 500 ? have >= want : have <= want;
    const int rank = (preferred ? 0 : 10000) + dist;
    if (!best || rank < bestRank) {
      best = &f;
      bestRank = rank;
    }
  }
  return best;
}

namespace {

// What the three languages' texts and a typed name need: printable ASCII,
// the printable Latin-1 letters and signs, and the ellipsis mark that
// shortens long lines. The control ranges in between have no glyphs.
const ImWchar kGlyphRanges[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x2026, 0x2026, 0};

void fontName(char* buf, size_t n, int sizeSp, Weight w) {
  std::snprintf(buf, n, "hopwise-%d-%d", sizeSp, static_cast<int>(w));
}

void addFace(ImFontAtlas& atlas, const Face& face, float px, bool merge, int sizeSp, Weight w) {
  ImFontConfig cfg;
  cfg.SizePixels = px;
  cfg.GlyphRanges = kGlyphRanges;
  cfg.MergeMode = merge;
  fontName(cfg.Name, sizeof cfg.Name, sizeSp, w);
  // Dear ImGui copies font bytes it does not own, once per font: the same
  // file nine times over, all alive while the atlas is built. Marked as
  // owned it reads the theme's bytes in place; AtlasInput below takes them
  // back before the atlas could free them.
  cfg.FontDataOwnedByAtlas = true;
  atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(face.Data.data()),
                             static_cast<int>(face.Data.size()), px, &cfg);
}

// Detaches the atlas from the font bytes it was given, however buildFonts
// ends (an interface assertion can throw out of the build): only the
// default font's decompressed copy is the atlas's own to free.
struct AtlasInput {
  ImFontAtlas& atlas;
  std::vector<const void*> ownCopies;
  ~AtlasInput() {
    for (ImFontConfig& cfg : atlas.ConfigData) {
      if (std::find(ownCopies.begin(), ownCopies.end(), cfg.FontData) != ownCopies.end()) IM_FREE(cfg.FontData);
      cfg.FontData = nullptr;
      cfg.FontDataSize = 0;
      cfg.FontDataOwnedByAtlas = false;
    }
  }
};

}  // namespace

void buildFonts(const Theme& th, ImFontAtlas& atlas, float pxPerSp) {
  atlas.Clear();
  // No mouse cursor shapes: the desktop draws the pointer.
  atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
  const float f = pxPerSp == 0 ? 1.f : pxPerSp;
  AtlasInput input{atlas, {}};
  for (const TextFont& tf : kTextFonts) {
    const float px = std::round(static_cast<float>(tf.SizeSp) * f);
    const Face* primary = th.Family.empty() ? nullptr : pickFace(th.Faces, false, tf.W);
    const Face* fallback = pickFace(th.Faces, true, tf.W);
    if (primary) addFace(atlas, *primary, px, false, tf.SizeSp, tf.W);
    if (fallback) addFace(atlas, *fallback, px, primary != nullptr, tf.SizeSp, tf.W);
    if (!primary && !fallback) {
      ImFontConfig cfg;
      cfg.SizePixels = px;
      fontName(cfg.Name, sizeof cfg.Name, tf.SizeSp, tf.W);
      atlas.AddFontDefault(&cfg);
      input.ownCopies.push_back(atlas.ConfigData.back().FontData);
    }
  }
  // Rasterised now, while the theme's font bytes are alive; afterwards the
  // atlas holds glyphs only, in one byte per pixel, and keeps no pointer
  // into the theme.
  atlas.Build();
}

ImFont* fontFor(int sizeSp, Weight w) {
  // A plain scan: a dozen short names, and no cache that could outlive an atlas.
  char name[40];
  fontName(name, sizeof name, sizeSp, w);
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
    if (font->ConfigData && std::strcmp(font->ConfigData->Name, name) == 0) return font;
  return ImGui::GetFont();
}

}  // namespace ui
