// The picture of the paths saved with a report: a golden picture of a
// fixed report compared pixel by pixel, the alarm colour only on the paths
// with a culprit, its size, and the file it is written to.
#include "app/paths_picture.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/i18n.h"
#include "ui/paths_picture.h"
#include "ui/theme.h"
#include "unit/support/paths_report.h"

namespace app {
namespace {

namespace fs = std::filesystem;

struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
  bool is(int x, int y, uint32_t colour) const {
    const unsigned char* p = at(x, y);
    return p[0] == (colour >> 16 & 0xFF) && p[1] == (colour >> 8 & 0xFF) && p[2] == (colour & 0xFF);
  }
};

Pixels decode(const std::string& png) {
  Pixels out;
  int channels = 0;
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                              static_cast<int>(png.size()), &out.w, &out.h, &channels, 3);
  if (data == nullptr) return out;
  out.rgb.assign(data, data + static_cast<std::size_t>(out.w) * out.h * 3);
  stbi_image_free(data);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

constexpr uint32_t kSurface = 0xF7F8F9, kCrit = 0xC0392B;

// The cards' rows, top to bottom: runs of the card colour down a column
// just inside their left edge.
std::vector<std::pair<int, int>> cardRows(const Pixels& p) {
  std::vector<std::pair<int, int>> rows;
  const int x = 30;
  for (int y = 0; y < p.h; ++y) {
    if (!p.is(x, y, kSurface)) continue;
    if (!rows.empty() && rows.back().second == y) {
      rows.back().second = y + 1;
    } else {
      rows.push_back({y, y + 1});
    }
  }
  return rows;
}

int alarmPixels(const Pixels& p, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.w; ++x) n += p.is(x, y, kCrit);
  return n;
}

// Drawn with the DejaVu faces the build machines have; elsewhere the
// fallback faces make other, equally valid pixels.
bool systemFonts() { return !ui::loadFaces("linux").Family.empty(); }

TEST(PathsPicture, MatchesTheGoldenPicture) {
  if (!systemFonts()) GTEST_SKIP() << "DejaVu Sans is not installed: the golden picture was drawn with it";
  const std::string golden = std::string(HOPWISE_TEST_DIR) + "/fixtures/picture/six_paths.en.png";
  std::string png;
  ASSERT_FALSE(EncodePathsPicture(*hopwise_test::sixPathsReport("en"), "en", png));
  // HOPWISE_UPDATE_GOLDEN=1 writes a new golden picture after a change
  // that is meant to show; look at it before committing it.
  if (std::getenv("HOPWISE_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << png;
  const Pixels want = decode(readFile(golden)), got = decode(png);
  ASSERT_GT(want.w, 0) << golden;
  ASSERT_EQ(got.w, want.w);
  ASSERT_EQ(got.h, want.h);
  // A font rasteriser's rounding may move a few edge pixels; a moved mark,
  // another colour or missing text moves thousands.
  int differ = 0, worst = 0;
  for (std::size_t i = 0; i < got.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(got.rgb[i + c] - want.rgb[i + c]));
    worst = std::max(worst, d);
    differ += d > 16;
  }
  EXPECT_LE(differ, got.w * got.h / 2000) << "pixels that differ by more than 16; the largest difference " << worst;
}

TEST(PathsPicture, AlarmColourOnlyOnThePathsWithACulpritAndOneLineFor24Hops) {
  diag::SetLang("en");
  const auto report = hopwise_test::sixPathsReport("en");
  std::string png;
  ASSERT_FALSE(EncodePathsPicture(*report, "en", png));
  const Pixels p = decode(png);
  EXPECT_EQ(p.w, ui::pictureWidth());
  EXPECT_EQ(p.w, 2480);
  const auto rows = cardRows(p);
  ASSERT_EQ(rows.size(), report->Paths.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int alarm = alarmPixels(p, rows[i].first, rows[i].second);
    EXPECT_EQ(alarm > 0, report->Paths[i].Culprit.has_value()) << "path " << i << ": " << alarm << " pixels";
  }
  // Outside the cards only the legend's two samples carry it.
  EXPECT_GT(alarmPixels(p, 0, rows[0].first), 0);
  EXPECT_EQ(alarmPixels(p, rows.back().second, p.h), 0);
  // A path of 24 hops takes one line of markers, as one of five does; the
  // five-hop path, which did not reach its target, adds a line of text
  // under them, far less than a second line of markers would.
  const int clean24 = rows[1].second - rows[1].first, short5 = rows[2].second - rows[2].first;
  EXPECT_GT(short5, clean24) << "the note under a trace that stopped short";
  EXPECT_LT(short5 - clean24, clean24 / 2) << "24 clean hops on one line of markers";
  // Drawing is deterministic: the same report gives the same bytes.
  std::string again;
  ASSERT_FALSE(EncodePathsPicture(*report, "en", again));
  EXPECT_TRUE(again == png);
}

TEST(PathsPicture, WrittenWholeWithTheReportFileModes) {
  char tmpl[] = "/tmp/hopwise-picture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const auto report = hopwise_test::sixPathsReport("es");
  const mode_t old = umask(027);
  const diag::MaybeError err = WritePathsPicture(dir + "/p.png", *report, "es");
  umask(old);
  ASSERT_FALSE(err) << err->message;
  struct stat st {};
  ASSERT_EQ(stat((dir + "/p.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_GT(decode(readFile(dir + "/p.png")).w, 0);

  // Hundreds of paths would make a picture taller than any screen: refused,
  // and the earlier picture stays.
  auto huge = std::make_shared<diag::Report>(*report);
  for (int i = 0; i < 200; ++i) huge->Paths.push_back(report->Paths[0]);
  const std::string before = readFile(dir + "/p.png");
  const diag::MaybeError tall = WritePathsPicture(dir + "/p.png", *huge, "es");
  ASSERT_TRUE(tall);
  EXPECT_NE(tall->message.find("too many paths to draw"), std::string::npos) << tall->message;
  EXPECT_TRUE(readFile(dir + "/p.png") == before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(PathsPicture, NamedAfterTheTextFile) {
  EXPECT_EQ(PicturePathFor("/r/dorvantex-hopwise-PC-20260810-143000.txt"),
            "/r/dorvantex-hopwise-PC-20260810-143000.png");
  EXPECT_EQ(PicturePathFor("x.txt"), "x.png");
  EXPECT_EQ(PicturePathFor(""), "");
  EXPECT_EQ(PicturePathFor("/r/a.json"), "");
  EXPECT_EQ(PicturePathFor(".txt"), ".png");
}

}  // namespace
}  // namespace app
