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
      {"windows",
       {{"C:\\Windows\\Fonts\\segoeuivar.ttf", Weight::Normal},
        {"C:\\Windows\\Fonts\\segoeui.ttf", Weight::Normal},
        {"C:\\Windows\\Fonts\\seguisb.ttf", Weight::SemiBold},
        {"C:\\Windows\\Fonts\\segoeuib.ttf", Weight::Bold}}},
      {"darwin",
       {{"/System/Library/Fonts/SFNS.ttf", Weight::Normal},
        {"/System/Library/Fonts/SFNSDisplay.ttf", Weight::Normal},
        {"/System/Library/Fonts/Helvetica.ttc", Weight::Normal}}},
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

static std::shared_ptr<const std::vector<unsigned char>> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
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

// Latin, Latin-1 and the ellipsis mark.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2026, 0x2026, 0};

void fontName(char* buf, size_t n, int sizeSp, Weight w) {
  std::snprintf(buf, n, "hopwise-%d-%d", sizeSp, static_cast<int>(w));
}

void addFace(ImFontAtlas& atlas, const Face& face, float px, bool merge, int sizeSp, Weight w) {
  ImFontConfig cfg;
  cfg.SizePixels = px;
  cfg.GlyphRanges = kGlyphRanges;
  cfg.MergeMode = merge;
  fontName(cfg.Name, sizeof cfg.Name, sizeSp, w);
  if (face.BuiltIn) {
    cfg.FontDataOwnedByAtlas = false;
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(face.Data.data()),
                               static_cast<int>(face.Data.size()), px, &cfg);
  } else {
    // The atlas keeps its own copy, so it can be rebuilt after the theme is gone.
    void* copy = IM_ALLOC(face.Data.size());
    std::memcpy(copy, face.Data.data(), face.Data.size());
    cfg.FontDataOwnedByAtlas = true;
    atlas.AddFontFromMemoryTTF(copy, static_cast<int>(face.Data.size()), px, &cfg);
  }
}

}  // namespace

void buildFonts(const Theme& th, ImFontAtlas& atlas, float pxPerSp) {
  atlas.Clear();
  const float f = pxPerSp == 0 ? 1.f : pxPerSp;
  std::vector<int> sizes(std::begin(kTextSizes), std::end(kTextSizes));
  // 14 sp normal first: it becomes the atlas default.
  std::stable_partition(sizes.begin(), sizes.end(), [](int s) { return s == 14; });
  for (int s : sizes) {
    for (Weight w : {Weight::Normal, Weight::SemiBold}) {
      const float px = std::round(static_cast<float>(s) * f);
      const Face* primary = th.Family.empty() ? nullptr : pickFace(th.Faces, false, w);
      const Face* fallback = pickFace(th.Faces, true, w);
      bool merge = false;
      if (primary) {
        addFace(atlas, *primary, px, false, s, w);
        merge = true;
      }
      if (fallback) addFace(atlas, *fallback, px, merge, s, w);
      if (!primary && !fallback) {
        ImFontConfig cfg;
        cfg.SizePixels = px;
        fontName(cfg.Name, sizeof cfg.Name, s, w);
        atlas.AddFontDefault(&cfg);
      }
    }
  }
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
