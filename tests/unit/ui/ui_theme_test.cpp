// Font loading, weight matching, the atlas fonts and unit conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ui/headless.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::vector<ui::Weight> weightsOf(const ui::LoadedFaces& lf, bool builtIn) {
  std::vector<ui::Weight> out;
  for (const ui::Face& f : lf.Faces)
    if (f.BuiltIn == builtIn) out.push_back(f.W);
  return out;
}

TEST(LoadFaces, FilesFirstThenTheBuiltInFamily) {
  ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is needed";
  const auto tmp = std::filesystem::temp_directory_path() / "hopwise-ui-theme-test";
  std::filesystem::create_directories(tmp);
  const std::string junk = (tmp / "junk.ttf").string();
  std::ofstream(junk) << "not a font";

  struct Case {
    const char* name;
    std::vector<ui::FontFile> files;
    std::vector<ui::Weight> fileWeights;
    std::string family;
  };
  const std::vector<Case> cases = {
      {"both", {{kDejaVu, ui::Weight::Normal}, {kDejaVuBold, ui::Weight::Bold}},
       {ui::Weight::Normal, ui::Weight::Bold}, "DorvantexUI"},
      {"bold only", {{"/nonexistent/DejaVuSans.ttf", ui::Weight::Normal}, {kDejaVuBold, ui::Weight::Bold}},
       {ui::Weight::Bold}, "DorvantexUI"},
      {"unreadable and invalid", {{"/nonexistent.ttf", ui::Weight::Normal}, {junk, ui::Weight::Bold}}, {}, ""},
      {"none", {}, {}, ""},
  };
  for (const Case& c : cases) {
    const ui::LoadedFaces lf = ui::loadFacesFrom(c.files);
    EXPECT_EQ(lf.Family, c.family) << c.name;
    EXPECT_EQ(weightsOf(lf, false), c.fileWeights) << c.name;
    // The built-in pair always follows, normal then bold.
    ASSERT_GE(lf.Faces.size(), 2u) << c.name;
    EXPECT_TRUE(lf.Faces[lf.Faces.size() - 2].BuiltIn);
    EXPECT_EQ(weightsOf(lf, true), (std::vector<ui::Weight>{ui::Weight::Normal, ui::Weight::Bold})) << c.name;
    for (const ui::Face& f : lf.Faces) {
      if (!f.BuiltIn) EXPECT_EQ(f.Family, "DorvantexUI");
      EXPECT_TRUE(ui::parsesAsFont(f.Data)) << c.name;
    }
  }
  std::filesystem::remove_all(tmp);

  EXPECT_EQ(ui::loadFaces("linux").Family, "DorvantexUI");
  EXPECT_EQ(ui::loadFaces("plan9").Family, "");  // not in the table: like no file present
  EXPECT_EQ(ui::loadFaces("plan9").Faces.size(), 2u);
}

TEST(PickFace, NearestWeightHeavierFirstForSemiBold) {
  using W = ui::Weight;
  auto face = [](W w) {
    ui::Face f;
    f.W = w;
    static const unsigned char byte = 0;
    f.Data = {&byte, 1};
    return f;
  };
  struct Case {
    std::vector<W> have;
    W want;
    W got;
  };
  for (const Case& c : std::vector<Case>{{{W::Normal, W::Bold}, W::SemiBold, W::Bold},
                                         {{W::Normal, W::Bold}, W::Normal, W::Normal},
                                         {{W::Normal}, W::SemiBold, W::Normal},
                                         {{W::Bold}, W::Normal, W::Bold},
                                         {{W::Normal, W::SemiBold, W::Bold}, W::SemiBold, W::SemiBold}}) {
    std::vector<ui::Face> faces;
    for (W w : c.have) faces.push_back(face(w));
    const ui::Face* f = ui::pickFace(faces, false, c.want);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->W, c.got) << static_cast<int>(c.want);
  }
  EXPECT_EQ(ui::pickFace({}, false, W::Normal), nullptr);
}

// Every size and weight the screens ask for is in the atlas at its pixel
// size, with the ellipsis mark available; both weights differ in shape.
TEST(BuildFonts, OneFontPerSizeAndWeightAtPixelSize) {
  for (float scale : {1.f, 1.5f}) {
    ImFontAtlas atlas;
    ui::buildFonts(*ui::NewTheme("linux"), atlas, scale);
    ASSERT_TRUE(atlas.IsBuilt());  // built while the theme was alive
    EXPECT_EQ(atlas.Fonts.Size, static_cast<int>(std::size(ui::kTextFonts)));
    ImGuiContext* ctx = ImGui::CreateContext(&atlas);
    ImGui::SetCurrentContext(ctx);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], ui::fontFor(14, ui::Weight::Normal));  // the default
    std::set<const ImFont*> distinct;
    for (const ui::TextFont& tf : ui::kTextFonts) {
      const ImFont* font = ui::fontFor(tf.SizeSp, tf.W);
      distinct.insert(font);
      EXPECT_FLOAT_EQ(font->FontSize, static_cast<float>(ui::toPx(static_cast<float>(tf.SizeSp), scale)))
          << tf.SizeSp;
      EXPECT_EQ(font->EllipsisChar, 0x2026) << tf.SizeSp;
      EXPECT_NE(font->FindGlyphNoFallback(0xE9), nullptr);  // Latin-1: e acute
    }
    EXPECT_EQ(distinct.size(), std::size(ui::kTextFonts));
    for (int s : {12, 13, 14}) {  // bold glyphs are wider
      const ImFont* normal = ui::fontFor(s, ui::Weight::Normal);
      const ImFont* semi = ui::fontFor(s, ui::Weight::SemiBold);
      EXPECT_GT(semi->CalcTextSizeA(semi->FontSize, 1e9f, 0, "Network").x,
                normal->CalcTextSizeA(normal->FontSize, 1e9f, 0, "Network").x);
    }
    // One byte per pixel; no colour copy of it is kept.
    EXPECT_NE(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
    ImGui::DestroyContext(ctx);
  }
}

// Without any font file the built-in family stands alone; with no face at
// all Dear ImGui's own font takes every slot. Either way the built atlas
// keeps no pointer to font bytes, so the theme may go.
TEST(BuildFonts, BuiltInOrDefaultFontWhenNoFileLoads) {
  for (bool builtIn : {true, false}) {
    ui::Theme th;
    if (builtIn) th.Faces = ui::builtInFaces();
    ImFontAtlas atlas;
    ui::buildFonts(th, atlas, 1.f);
    ASSERT_TRUE(atlas.IsBuilt());
    EXPECT_EQ(atlas.Fonts.Size, static_cast<int>(std::size(ui::kTextFonts)));
    if (builtIn) EXPECT_EQ(atlas.Fonts[0]->EllipsisChar, 0x2026);
    for (const ImFontConfig& cfg : atlas.ConfigData) EXPECT_EQ(cfg.FontData, nullptr);
  }
}

TEST(ToPx, RoundsHalfAwayFromZeroAndZeroFactorCountsAsOne) {
  struct Case {
    float v, factor;
    int px;
  };
  for (const Case& c : std::vector<Case>{{56, 1, 56},
                                         {56, 0, 56},
                                         {28, 1.5f, 42},
                                         {1, 1.5f, 2},
                                         {2.5f, 1, 3},
                                         {-2.5f, 1, -3},
                                         {3, 1.25f, 4},
                                         {0.4f, 1, 0}}) {
    EXPECT_EQ(ui::toPx(c.v, c.factor), c.px) << c.v << " x " << c.factor;
  }
}

}  // namespace
