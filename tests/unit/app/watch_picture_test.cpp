// The picture saved with a watch: its size, the episode's band where the
// episode was and nowhere else, the pause shaded apart, the worst
// episode's paths under the timeline, and the file it is written to.
#include "app/watch_picture.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/codes.h"
#include "ui/paths_picture.h"
#include "ui/theme.h"
#include "ui/timeline_view.h"
#include "unit/support/paths_report.h"

namespace app {
namespace {

struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool near(int x, int y, ImU32 c) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    const int want[3] = {int(c >> IM_COL32_R_SHIFT & 0xFF), int(c >> IM_COL32_G_SHIFT & 0xFF),
                         int(c >> IM_COL32_B_SHIFT & 0xFF)};
    for (int i = 0; i < 3; ++i)
      if (std::abs(p[i] - want[i]) > 3) return false;
    return true;
  }
  int countInColumn(int x, ImU32 c) const {
    int n = 0;
    for (int y = 0; y < h; ++y) n += near(x, y, c);
    return n;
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

// A colour with alpha laid over an opaque one, as the rasteriser blends it.
ImU32 over(ImU32 top, ImU32 under) {
  const unsigned a = top >> IM_COL32_A_SHIFT & 0xFF;
  auto mix = [&](int shift) {
    const unsigned t = top >> shift & 0xFF, u = under >> shift & 0xFF;
    return (t * a + u * (255 - a) + 127) / 255;
  };
  return IM_COL32(mix(IM_COL32_R_SHIFT), mix(IM_COL32_G_SHIFT), mix(IM_COL32_B_SHIFT), 0xFF);
}

constexpr int64_t kMin = 60'000;

// Ten minutes of control and Orlando: loss towards Orlando in minutes 3
// to 5 (the episode), a pause from 7 to 8.
diag::WatchReport smallWatch(bool withDiagnosis) {
  diag::WatchReport w;
  w.Version = diag::kWatchVersion;
  w.Language = "en";
  w.Machine = "PC";
  w.StartLocal = "2026-08-10 19:02:00";
  w.StartWallMs = 1'786'388'520'000;
  w.DurationMs = 10 * kMin;
  w.IntervalMs = 1000;
  w.Groups = {diag::kGroupControl, diag::kSiteOrlando};
  for (int m = 0; m < 10; ++m) {
    if (m == 7) continue;  // paused
    diag::SummaryBucket b;
    b.StartMonoMs = m * kMin;
    b.StartWallMs = w.StartWallMs + b.StartMonoMs;
    const bool bad = m >= 3 && m < 5;
    b.Groups.push_back({diag::kGroupControl, 180, 0, 180, 10, 180 * 12.0, 14});
    b.Groups.push_back(
        {diag::kSiteOrlando, 180, bad ? 36 : 0, bad ? 144 : 180, 120, (bad ? 144 : 180) * 130.0, 150});
    w.Buckets.push_back(b);
  }
  w.Gaps.push_back({diag::kGapPause, 7 * kMin, 8 * kMin, w.StartWallMs + 7 * kMin, w.StartWallMs + 8 * kMin});
  diag::WatchEpisode e;
  e.Episode.Kind = diag::kEpisodeLoss;
  e.Episode.StartMonoMs = 3 * kMin;
  e.Episode.EndMonoMs = 5 * kMin;
  e.Episode.StartWallMs = w.StartWallMs + 3 * kMin;
  e.Episode.EndWallMs = w.StartWallMs + 5 * kMin;
  e.Episode.Open = false;
  e.Episode.Groups = {diag::kSiteOrlando};
  e.Episode.WorstLossPct = 20;
  if (withDiagnosis) e.Diagnosis = *hopwise_test::sixPathsReport("en");
  w.Episodes.push_back(e);
  return w;
}

std::string encode(const diag::WatchReport& w, const std::string& dir) {
  const std::string path = dir + "/w.png";
  std::filesystem::remove(path);
  const diag::MaybeError err = WriteWatchPicture(path, w);
  EXPECT_FALSE(err) << err->message;
  return readFile(path);
}

class WatchPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hopwise-watch-picture-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(WatchPicture, TheEpisodeBandLiesWhereTheEpisodeWasAndThePauseIsShadedApart) {
  const Pixels p = decode(encode(smallWatch(false), dir));
  ASSERT_EQ(p.w, ui::pictureWidth());
  // The chart spans from the margin and the scale's column to the margin.
  const int x0 = 24 + 52, cw = p.w - 24 - x0;
  auto xAt = [&](double minute) { return x0 + static_cast<int>(minute / 10 * cw); };
  const ImU32 band = over(ui::episodeBandColor(diag::kEpisodeLoss), ui::colSurface);
  // Both charts, loss and latency, carry the band down their height.
  EXPECT_GT(p.countInColumn(xAt(4), band), 150);
  for (double quiet : {1.0, 6.0, 7.5, 9.0})
    EXPECT_EQ(p.countInColumn(xAt(quiet), band), 0) << "minute " << quiet;
  EXPECT_GT(p.countInColumn(xAt(7.5), ui::kGapShade), 150) << "the pause";
  EXPECT_LT(p.countInColumn(xAt(4), ui::kGapShade), 10) << "only the base lines";
}

TEST_F(WatchPicture, TheWorstEpisodesPathsGoUnderTheTimeline) {
  const Pixels bare = decode(encode(smallWatch(false), dir));
  const std::string png = encode(smallWatch(true), dir);
  // HOPWISE_WATCH_PICTURE=FILE keeps the picture to look at.
  if (const char* keep = std::getenv("HOPWISE_WATCH_PICTURE")) std::ofstream(keep, std::ios::binary) << png;
  const Pixels full = decode(png);
  ASSERT_GT(bare.h, 0);
  EXPECT_EQ(full.w, bare.w);
  // Six path cards, each over a hundred pixels high.
  EXPECT_GT(full.h, bare.h + 600);
  // The cards' colour just inside their left edge, below the timeline.
  int cardRows = 0;
  for (int y = bare.h; y < full.h; ++y) cardRows += full.near(30, y, ui::colSurface);
  EXPECT_GT(cardRows, 500);
}

TEST_F(WatchPicture, WrittenAsANewFileOrReplacingOne) {
  const diag::WatchReport w = smallWatch(false);
  const std::string path = dir + "/w.png";
  std::ofstream(path) << "older";
  EXPECT_TRUE(WriteWatchPicture(path, w)) << "an export never replaces a file";
  EXPECT_EQ(readFile(path), "older");
  const diag::MaybeError err = ReplaceWatchPicture(path, w);
  ASSERT_FALSE(err) << err->message;
  EXPECT_EQ(decode(readFile(path)).w, ui::pictureWidth());
}

}  // namespace
}  // namespace app
