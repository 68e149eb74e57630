// The Paths screen and the picture Export saves (not a test: it prints
// figures), with the tests' six paths of 24 hops (long host names, a path
// that could not be traced, a run of silent hops):
//  - one frame of the Paths screen at 1x (900x680) and 2x (1800x1360):
//    laying it out, and drawing it into the window's pixels on the CPU as
//    the window loop does (showing the pixels is frame_bench's figure);
//  - Export as the button runs it: the .txt and the .json, then the picture
//    beside them (laid out, drawn, encoded as PNG, written), into a scratch
//    folder; the first one also builds the off-screen font atlas.
//
//   hopwise_paths_bench [RUNS]   (default 30)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/paths_picture.h"
#include "backend/draw_raster.h"
#include "backend/offscreen.h"
#include "report/report_files.h"
#include "text/i18n.h"
#include "ui/paths_picture.h"
#include "ui/state.h"
#include "ui/ui.h"
#include "ui/ui_impl.h"
#include "unit/support/paths_report.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's CPU time: on a machine busy with other work the wall clock
// also counts the time the thread waited for a core.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void paintFrames(float scale, int runs) {
  const int w = static_cast<int>(std::lround(900 * scale)), h = static_cast<int>(std::lround(680 * scale));
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ui::State state;
  state.Reset(ui::StageDone);
  state.Finish(hopwise_test::sixPathsReport());
  ui::Image logo;
  auto face = ui::UI::New("linux", logo, state, ui::Callbacks{});
  ui::UIAccess::of(*face).pathsShown = true;
  face->BuildFonts(*io.Fonts, scale);
  unsigned char* alpha = nullptr;
  int aw = 0, ah = 0;
  io.Fonts->GetTexDataAsAlpha8(&alpha, &aw, &ah);
  app::Texture fonts{aw, ah, 1, alpha};
  io.Fonts->SetTexID(&fonts);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
  app::PixelTarget target;
  target.Pixels = pixels.data();
  target.W = w;
  target.H = h;
  target.PitchPx = w;

  std::vector<double> layout, draw, whole, cpu;
  for (int i = 0; i < runs + 2; ++i) {
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    io.DeltaTime = 1.f / 60.f;
    ui::Frame frame{scale, scale, static_cast<float>(w), static_cast<float>(h)};
    face->HandleEvents(frame);
    ImGui::NewFrame();
    face->Layout(frame);
    ImGui::Render();
    const auto t1 = Clock::now();
    app::drawLists(*ImGui::GetDrawData(), target);
    const auto t2 = Clock::now();
    const double c2 = cpuMs();
    if (i < 2) continue;  // the first frames settle the layout
    layout.push_back(ms(t1 - t0));
    draw.push_back(ms(t2 - t1));
    whole.push_back(ms(t2 - t0));
    cpu.push_back(c2 - c0);
  }
  face.reset();
  ImGui::DestroyContext(ctx);
  std::printf("  %gx (%dx%d): %.2f ms (layout %.2f, draw %.2f), slowest %.2f ms; CPU %.2f ms\n", scale, w, h,
              median(whole), median(layout), median(draw), worst(whole), median(cpu));
}

void exports(int runs) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hopwise-paths-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto report = hopwise_test::sixPathsReport("en");
  auto once = [&](double* pictureMs, double* cpu = nullptr) {
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    const diag::SavedReports saved = diag::WriteReports(dir.string(), *report);
    const auto t1 = Clock::now();
    const diag::MaybeError err = app::WritePathsPicture(app::PicturePathFor(saved.TxtPath), *report, "en");
    const auto t2 = Clock::now();
    if (saved.err || err) {
      std::fprintf(stderr, "export failed: %s\n", (saved.err ? saved.err : err)->message.c_str());
      std::exit(1);
    }
    if (pictureMs) *pictureMs = ms(t2 - t1);
    if (cpu) *cpu = cpuMs() - c0;
    return ms(t2 - t0);
  };
  double firstPicture = 0;
  const double first = once(&firstPicture);

  std::vector<double> whole, picture, drawn, encoded, cpu;
  for (int i = 0; i < runs; ++i) {
    double p = 0, c = 0;
    whole.push_back(once(&p, &c));
    picture.push_back(p);
    cpu.push_back(c);
    // The picture's steps apart: layout and pixels, then the PNG.
    const auto t0 = Clock::now();
    app::RgbPicture pic;
    (void)ui::layoutPathsPicture(*report, "en", app::offscreenFonts(), [&](const ImDrawData& d, diag::Size s) {
      pic = app::drawOffscreen(d, s);
    });
    const auto t1 = Clock::now();
    std::string png;
    (void)app::EncodePathsPicture(*report, "en", png);
    const auto t2 = Clock::now();
    drawn.push_back(ms(t1 - t0));
    encoded.push_back(ms(t2 - t1) - ms(t1 - t0));  // the encoding's share of a whole encode
  }
  std::string png;
  (void)app::EncodePathsPicture(*report, "en", png);
  int w = 0, h = 0;
  (void)ui::layoutPathsPicture(*report, "en", app::offscreenFonts(), [&](const ImDrawData&, diag::Size s) {
    w = static_cast<int>(s.W);
    h = static_cast<int>(s.H);
  });
  std::printf("Export with the picture (six paths of 24 hops, %d runs; goal under 300 ms):\n", runs);
  std::printf("  whole export %.1f ms median (CPU %.1f ms), slowest %.1f ms; the first, building the font "
              "atlas, %.1f ms\n",
              median(whole), median(cpu), worst(whole), first);
  std::printf("  of which the picture %.1f ms (first %.1f ms): layout and pixels %.1f, PNG %.1f, the rest writing\n",
              median(picture), firstPicture, median(drawn), median(encoded));
  std::printf("  picture %dx%d, %zu KB\n", w, h, png.size() / 1024);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  diag::SetLang("en");
  // Export first: its first run is the one that builds the off-screen atlas.
  exports(runs);
  std::printf("frame time, Paths screen (six paths of 24 hops), %d frames, medians, without showing:\n", runs);
  for (float scale : {1.f, 2.f}) paintFrames(scale, runs);
  return 0;
}
