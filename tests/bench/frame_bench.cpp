// Frame time of the window's drawing path (not a test: it prints figures).
// Opens a window on the display in $DISPLAY, shows the results screen of a
// CRITICAL report (the screen with the most on it) at one and at two pixels
// per dp, and times whole frames as the window loop draws them: layout,
// drawing into the window's pixels, and showing them.
//
//   hopwise_frame_bench [FRAMES]   (default 60)
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <imgui.h>

#include "backend/draw_raster.h"
#include "backend/logo.h"
#include "backend/window_canvas.h"
#include "text/i18n.h"
#include "ui/selftest.h"
#include "ui/state.h"
#include "ui/ui.h"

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

struct Figures {
  double layoutMs, drawMs, presentMs, frameMs, worstMs, cpuMs;
  int atlasW, atlasH;
};

Figures timeFrames(SDL_Window* window, app::WindowCanvas& canvas, float scale, int frames) {
  const int w = static_cast<int>(std::lround(900 * scale)),
            h = static_cast<int>(std::lround(680 * scale));
  SDL_SetWindowSize(window, w, h);
  SDL_PumpEvents();

  app::Logo logo = app::loadLogo();
  ui::Image shown = app::scaleToHeight(logo.Image, static_cast<int>(std::lround(56 * scale)));
  app::Texture logoTex{shown.W, shown.H, 4, shown.RGBA.data()};
  logo.Image.Texture = &logoTex;

  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ui::State state;
  state.Reset(ui::StageDone);
  state.Finish(ui::fakeReport("CRITICAL"));
  auto face = ui::UI::New("linux", logo.Image, state, ui::Callbacks{});
  face->BuildFonts(*io.Fonts, scale);
  unsigned char* alpha = nullptr;
  int aw = 0, ah = 0;
  io.Fonts->GetTexDataAsAlpha8(&alpha, &aw, &ah);
  app::Texture fontTex{aw, ah, 1, alpha};
  io.Fonts->SetTexID(&fontTex);

  std::vector<double> layout, draw, present, whole, cpu;
  for (int i = 0; i < frames + 2; ++i) {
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
    app::PixelTarget target;
    if (!canvas.begin(&target)) {
      std::fprintf(stderr, "no pixels to draw into\n");
      std::exit(1);
    }
    app::drawLists(*ImGui::GetDrawData(), target);
    const auto t2 = Clock::now();
    canvas.present();
    const auto t3 = Clock::now();
    const double c3 = cpuMs();
    if (i < 2) continue;  // the first frames settle the layout
    layout.push_back(ms(t1 - t0));
    draw.push_back(ms(t2 - t1));
    present.push_back(ms(t3 - t2));
    whole.push_back(ms(t3 - t0));
    cpu.push_back(c3 - c0);
  }
  face.reset();
  ImGui::DestroyContext(ctx);  // `alpha` goes with the atlas; aw and ah stay
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(layout),
          median(draw),
          median(present),
          median(whole),
          *std::max_element(whole.begin(), whole.end()),
          median(cpu),
          aw,
          ah};
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  diag::SetLang("en");
  app::WindowCanvas::preferPlainFramebuffer();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("frame bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 900, 680, 0);
  std::string err;
  std::unique_ptr<app::WindowCanvas> canvas =
      window ? app::WindowCanvas::open(window, &err) : nullptr;
  if (canvas == nullptr) {
    std::fprintf(stderr, "no window: %s %s\n", SDL_GetError(), err.c_str());
    return 1;
  }
  std::printf("frame time, results screen (CRITICAL), %d frames, drawn via %s (%s), medians:\n",
              frames, canvas->way().c_str(), SDL_GetCurrentVideoDriver());
  for (float scale : {1.f, 2.f}) {
    const Figures f = timeFrames(window, *canvas, scale, frames);
    std::printf(
        "  %gx (%dx%d): frame %.2f ms (layout %.2f, draw %.2f, show %.2f), slowest %.2f ms; CPU "
        "%.2f ms\n",
        scale, static_cast<int>(900 * scale), static_cast<int>(680 * scale), f.frameMs, f.layoutMs,
        f.drawMs, f.presentMs, f.worstMs, f.cpuMs);
    std::printf("      font atlas %dx%d, one byte per pixel: %d KB\n", f.atlasW, f.atlasH,
                f.atlasW * f.atlasH / 1024);
  }
  canvas.reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
