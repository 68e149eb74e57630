// The window loop on SDL2 with Dear ImGui's SDL platform backend; frames are
// drawn on the CPU into the window's pixels (draw_raster, window_canvas).
// It draws only when something changed (input, a wake-up from the worker, a
// caret that blinks), so an idle window sleeps in SDL_WaitEvent.
#include "window_loop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include "imgui_impl_sdl.h"

#include "actions.h"
#include "logo.h"
#include "ui/i18n.h"
#include "ui/imgui_compat.h"
#include "ui/state.h"
#include "ui/ui.h"
#include "window_canvas.h"

namespace app {

namespace {

constexpr int kWidthDp = 900, kHeightDp = 680;
constexpr int kMinWidthDp = 720, kMinHeightDp = 540;
// Without animation the loop sleeps until an event arrives (the bound only
// keeps every wait finite).
constexpr int kIdleWaitMs = 60 * 1000;

// The worker's way to ask for a frame. It outlives the loop (the worker
// co-owns it), so after the loop has ended a late wake-up goes nowhere
// instead of into a queue that SDL has already torn down.
class Waker {
 public:
  explicit Waker(Uint32 type) : type_(type) {}
  void wake() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) return;
    SDL_Event ev{};
    ev.type = type_;
    SDL_PushEvent(&ev);  // thread-safe; wakes SDL_WaitEvent
  }
  void close() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = false;
  }

 private:
  std::mutex mu_;
  Uint32 type_;
  bool open_ = true;
};

diag::Error windowError(const char* what) {
  return diag::Error(std::string("could not open the window: ") + what + SDL_GetError());
}

// A DPI as pixels per dp, in quarter steps so that a display reporting
// 100 dpi is not drawn at a blurry 1.04.
float fromDpi(float dpi) {
  if (!(dpi > 0)) return 0.f;
  return std::clamp(std::round(dpi / 96.f * 4.f) / 4.f, 1.f, 4.f);
}

// The scale an X11 desktop asks applications for: its Xft.dpi resource
// (GNOME and KDE set it; GTK and Qt follow it). Read through the Xlib that
// SDL has already loaded; 0 when unset or not on X11.
float xftScale(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return 0.f;
  }
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return 0.f;
  using ResourceString = char* (*)(Display*);
  auto resources = reinterpret_cast<ResourceString>(dlsym(xlib, "XResourceManagerString"));
  const char* db = resources != nullptr ? resources(info.info.x11.display) : nullptr;
  float dpi = 0.f;
  if (db != nullptr) {
    const std::string text(db);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.rfind("Xft.dpi:", 0) == 0) dpi = std::strtof(line.c_str() + 8, nullptr);
    }
  }
  dlclose(xlib);
  return fromDpi(dpi);
}

// The logo at the pixel height it is shown at, as the draw lists see it.
struct LogoPicture {
  ui::Image image;
  Texture texture;
};

// Everything SDL- and ImGui-side that lives as long as the window, torn
// down in reverse order however run() leaves.
struct Session {
  SDL_Window* window = nullptr;
  std::unique_ptr<WindowCanvas> canvas;
  std::unique_ptr<LogoPicture> logo;
  Texture fontTexture;  // the atlas's alpha pixels, owned by the atlas
  bool imgui = false, platform = false;
  std::shared_ptr<Waker> waker;

  ~Session() {
    if (waker) waker->close();
    if (platform) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    canvas.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// The window's scale. On desktops that give a high-density drawable
// (Wayland with scaling) it is the drawable over the window size; on X11
// the desktop's Xft.dpi, else the display's DPI. A display's physical DPI
// can ask for more than the screen holds (a small 1080p laptop reports
// about 157 dpi), so the scale never makes the window larger than the
// usable screen. `unitsPerDp` is how many window units make one dp.
struct Scale {
  float pxPerDp = 1.f;
  float pixelsPerUnit = 1.f;  // drawn pixels per window unit
  float unitsPerDp() const { return pxPerDp / pixelsPerUnit; }
};

Scale measureScale(SDL_Window* window, const WindowCanvas& canvas) {
  Scale s;
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  canvas.pixelSize(&pw, &ph);
  if (ww > 0 && pw > ww) s.pixelsPerUnit = static_cast<float>(pw) / static_cast<float>(ww);
  if (s.pixelsPerUnit > 1.01f) {
    s.pxPerDp = s.pixelsPerUnit;
    return s;
  }
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  float scale = xftScale(window);
  if (scale == 0.f) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0) scale = fromDpi(hdpi);
  }
  if (scale == 0.f) scale = 1.f;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const float fits = std::min(static_cast<float>(usable.w) / kWidthDp,
                                static_cast<float>(usable.h) / kHeightDp);
    scale = std::min(scale, std::max(1.f, std::floor(fits * 4.f) / 4.f));
  }
  s.pxPerDp = scale;
  return s;
}

void applySizes(SDL_Window* window, const Scale& s, bool resize) {
  const float u = s.unitsPerDp();
  SDL_SetWindowMinimumSize(window, static_cast<int>(std::lround(kMinWidthDp * u)),
                           static_cast<int>(std::lround(kMinHeightDp * u)));
  if (resize) {
    SDL_SetWindowSize(window, static_cast<int>(std::lround(kWidthDp * u)),
                      static_cast<int>(std::lround(kHeightDp * u)));
  }
}

// The header draws the logo this tall; the texture is made at that pixel
// height so it is shown about 1:1 rather than shrunk by the texture filter.
constexpr int kLogoHeightDp = 56;

std::unique_ptr<LogoPicture> scaledLogo(const ui::Image& logo, float pxPerDp) {
  auto pic = std::make_unique<LogoPicture>();
  pic->image = scaleToHeight(logo, static_cast<int>(std::lround(kLogoHeightDp * pxPerDp)));
  pic->image.RGBA.shrink_to_fit();
  pic->texture.W = pic->image.W;
  pic->texture.H = pic->image.H;
  pic->texture.Channels = 4;
  pic->texture.Pixels = pic->image.RGBA.data();
  return pic;
}

// Without a reachable display SDL falls back to its invisible "offscreen"
// and "dummy" drivers: a window nobody can see or close. Only the desktop
// drivers are allowed, unless the user named one in SDL_VIDEODRIVER.
// Wayland is tried only where a compositor can be reached, so libwayland
// prints nothing of its own on a machine without one.
void chooseVideoDrivers() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  const bool wayland = (runtime != nullptr && *runtime != '\0') || (socket != nullptr && socket[0] == '/');
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland" : "x11");
}

// Time until the focused editor's caret next turns on or off. Dear ImGui
// shows it while fmod(CursorAnim, 1.2) <= 0.8 (a negative CursorAnim, just
// after typing, keeps it on), so waking at the edges costs two frames per
// blink instead of a steady frame rate.
int caretWaitMs() {
  float wait = 0.2f;
  if (const std::optional<float> clock = ui::imgui_compat::caretClock()) {
    const float t = *clock;
    const float phase = t < 0.f ? t : std::fmod(t, 1.2f);
    wait = phase <= 0.8f ? 0.8f - phase : 1.2f - phase;
  }
  return std::clamp(static_cast<int>(std::ceil(wait * 1000.f)) + 5, 10, 1200);
}

// Ctrl+Q closes the window, as its close button does.
bool isQuitKey(const SDL_Event& ev) {
  return ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_q && (ev.key.keysym.mod & KMOD_CTRL) != 0;
}

// The toolkit reads keys as states once per frame, so a key pressed and
// released between two frames (a quick tap, or a test's synthetic keys)
// would never be seen down. The release of a key that acts as a state
// therefore waits for the next frame, and so does every event after it, to
// keep their order. Typed text arrives as text events and is never held
// up: a long name typed or pasted quickly costs no frame per character.
class KeyTaps {
 public:
  // Whether the event must wait for the next frame.
  bool holdBack(const SDL_Event& ev) {
    if (ev.type == SDL_KEYDOWN && readAsState(ev.key.keysym)) down_.push_back(ev.key.keysym.scancode);
    if (ev.type != SDL_KEYUP) return false;
    for (SDL_Scancode s : down_)
      if (s == ev.key.keysym.scancode) return true;
    return false;
  }
  void newFrame() { down_.clear(); }

 private:
  // Keys the interface or the editor act on by their state: Tab, Enter,
  // Escape, arrows and the other editing keys; Space while no field takes
  // text (it presses the focused button); letters only as Ctrl shortcuts.
  static bool readAsState(const SDL_Keysym& key) {
    const ImGuiIO& io = ImGui::GetIO();
    switch (key.scancode) {
      case SDL_SCANCODE_SPACE:
        return !io.WantTextInput;
      case SDL_SCANCODE_A:
      case SDL_SCANCODE_C:
      case SDL_SCANCODE_V:
      case SDL_SCANCODE_X:
      case SDL_SCANCODE_Y:
      case SDL_SCANCODE_Z:
        return (key.mod & KMOD_CTRL) != 0;
      default:
        for (int k = 0; k < ImGuiKey_COUNT; ++k)
          if (io.KeyMap[k] == key.scancode) return true;
        return false;
    }
  }

  std::vector<SDL_Scancode> down_;  // keys that went down since the last frame
};

// The modifiers as they were when the key event happened. The backend asks
// SDL for the current ones, which already count every later event in the
// queue: Shift+Tab typed quickly would read as a plain Tab.
void keyModifiers(const SDL_Event& ev) {
  if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP) return;
  ImGuiIO& io = ImGui::GetIO();
  const Uint16 mod = ev.key.keysym.mod;
  io.KeyShift = (mod & KMOD_SHIFT) != 0;
  io.KeyCtrl = (mod & KMOD_CTRL) != 0;
  io.KeyAlt = (mod & KMOD_ALT) != 0;
  io.KeySuper = (mod & KMOD_GUI) != 0;
}

bool isInput(Uint32 type) {
  switch (type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return true;
    default:
      return false;
  }
}

}  // namespace

diag::MaybeError run() {
  // The logo decodes on a second core while SDL connects to the display,
  // both taking tens of milliseconds before the window can show. It is
  // still judged first: without it no window is made.
  std::future<Logo> decoding = std::async(std::launch::async, loadLogo);

  // Let the desktop keep compositing while the window is open.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  WindowCanvas::preferPlainFramebuffer();
  chooseVideoDrivers();
  // A desktop session names its display server. Without WAYLAND_DISPLAY only
  // X11 can be meant; asking SDL for it alone also keeps the Wayland client
  // library from printing its own complaint when there is no display at all.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((wayland == nullptr || *wayland == 0) && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  const bool sdlUp = SDL_Init(SDL_INIT_VIDEO) == 0;
  const std::string sdlError = sdlUp ? "" : SDL_GetError();
  Logo logo = decoding.get();  // bounded: one fixed picture
  if (logo.Err) {
    SDL_Quit();
    return diag::Error("embedded logo: " + logo.Err->message, *logo.Err);
  }
  if (!sdlUp) {
    SDL_Quit();
    return diag::Error("could not open the window: " + sdlError);
  }
  // Without any display SDL quietly falls back to its off-screen driver, where
  // nobody would ever see the window; unless that driver was asked for on
  // purpose, it means there is no display to open the window on.
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver != nullptr && (std::string_view(driver) == "offscreen" ||
                            std::string_view(driver) == "dummy")) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || std::string_view(asked) != driver) {
      SDL_Quit();
      return diag::Error("could not open the window: no display available");
    }
  }
  Session session;

  const Uint32 wakeEvent = SDL_RegisterEvents(1);
  if (wakeEvent == static_cast<Uint32>(-1)) return windowError("no user event: ");
  session.waker = std::make_shared<Waker>(wakeEvent);

  // Created hidden at one pixel per dp, then sized for the display's
  // density before it is shown.
  const std::string title = ui::Gt("win.title");
  session.window = SDL_CreateWindow(
      title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidthDp, kHeightDp,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (session.window == nullptr) return windowError("");

  std::string canvasError;
  session.canvas = WindowCanvas::open(session.window, &canvasError);
  if (session.canvas == nullptr) {
    return diag::Error("could not open the window: no way to draw: " + canvasError);
  }

  Scale scale = measureScale(session.window, *session.canvas);
  applySizes(session.window, scale, scale.unitsPerDp() != 1.f);
  SDL_SetWindowPosition(session.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_ShowWindow(session.window);

  session.logo = scaledLogo(logo.Image, scale.pxPerDp);
  logo.Image.Texture = static_cast<ImTextureID>(&session.logo->texture);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  session.imgui = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini left in the user's folders
  io.LogFilename = nullptr;
  session.platform = ImGui_ImplSDL2_InitForSDLRenderer(session.window);
  if (!session.platform) return windowError("interface backend failed: ");
  io.BackendRendererName = "hopwise_draw_raster";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;

  // The state, the actions and the interface. The actions reach the UI's
  // name editor through `uiRef`, filled in once New has returned.
  auto state = std::make_shared<ui::State>();
  Actions actions;
  actions.state = state;
  std::shared_ptr<Waker> waker = session.waker;
  actions.wake = [waker] { waker->wake(); };
  ui::UI* uiRef = nullptr;
  actions.clientName = [&uiRef] { return uiRef != nullptr ? uiRef->ClientName() : std::string(); };
  std::unique_ptr<ui::UI> face = ui::UI::New("linux", logo.Image, *state, actions.callbacks());
  uiRef = face.get();

  float fontScale = 0.f;  // the scale the atlas was rasterised at
  int framesDue = 1;      // the first frame, and the frames that follow an input
  KeyTaps taps;
  SDL_Event heldOver{};   // an event kept back for this frame by `taps`
  bool haveHeldOver = false;
  for (;;) {
    // Sleep until something happens, unless a frame is already due.
    SDL_Event ev;
    bool have = false;
    taps.newFrame();
    if (haveHeldOver) {
      ev = heldOver;
      have = true;
      haveHeldOver = false;
    } else if (framesDue == 0) {
      const bool animating = face->Animating();
      have = SDL_WaitEventTimeout(&ev, animating ? caretWaitMs() : kIdleWaitMs) != 0;
      if (!have && animating) framesDue = 1;
    } else {
      have = SDL_PollEvent(&ev) != 0;
    }
    while (have) {
      if (taps.holdBack(ev)) {
        heldOver = ev;
        haveHeldOver = true;
        framesDue = std::max(framesDue, 1);
        break;
      }
      if (isQuitKey(ev)) return std::nullopt;
      ImGui_ImplSDL2_ProcessEvent(&ev);
      keyModifiers(ev);
      if (ev.type == SDL_QUIT) return std::nullopt;
      if (ev.type == SDL_WINDOWEVENT) {
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE &&
            ev.window.windowID == SDL_GetWindowID(session.window)) {
          return std::nullopt;
        }
        if (ev.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
            ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Scale now = measureScale(session.window, *session.canvas);
          if (now.pxPerDp != scale.pxPerDp || now.pixelsPerUnit != scale.pixelsPerUnit) {
            scale = now;
            applySizes(session.window, scale, false);
          }
        }
        framesDue = std::max(framesDue, 1);
      } else if (ev.type == wakeEvent) {
        framesDue = std::max(framesDue, 1);
      } else if (isInput(ev.type)) {
        // A click takes three frames: one sees the press, one the release
        // (the button records the click), and one runs its action in
        // HandleEvents and shows the outcome.
        framesDue = 3;
      }
      have = SDL_PollEvent(&ev) != 0;
    }
    if (framesDue == 0) continue;
    --framesDue;

    if (scale.pxPerDp != fontScale) {
      if (fontScale != 0.f) {  // moved to a display of another density
        std::unique_ptr<LogoPicture> sharper = scaledLogo(logo.Image, scale.pxPerDp);
        face->SetLogoTexture(static_cast<ImTextureID>(&sharper->texture));
        session.logo = std::move(sharper);
      }
      fontScale = scale.pxPerDp;
      face->BuildFonts(*io.Fonts, fontScale);
      unsigned char* alpha = nullptr;
      int w = 0, h = 0;
      io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
      session.fontTexture = Texture{w, h, 1, alpha};
      io.Fonts->SetTexID(static_cast<ImTextureID>(&session.fontTexture));
    }

    ImGui_ImplSDL2_NewFrame();
    // Work in window pixels throughout, so text is rasterised at the
    // density it is shown at.
    if (scale.pixelsPerUnit != 1.f) {
      io.DisplaySize.x *= scale.pixelsPerUnit;
      io.DisplaySize.y *= scale.pixelsPerUnit;
      io.DisplayFramebufferScale = ImVec2(1.f, 1.f);
      if (ImGui::IsMousePosValid(&io.MousePos)) {
        io.MousePos.x *= scale.pixelsPerUnit;
        io.MousePos.y *= scale.pixelsPerUnit;
      }
    }
    ui::Frame frame;
    frame.PxPerDp = scale.pxPerDp;
    frame.PxPerSp = scale.pxPerDp;
    frame.Width = io.DisplaySize.x;
    frame.Height = io.DisplaySize.y;

    face->HandleEvents(frame);
    ImGui::NewFrame();
    face->Layout(frame);
    ImGui::Render();

    PixelTarget target;
    if (session.canvas->begin(&target)) {
      drawLists(*ImGui::GetDrawData(), target);
      session.canvas->present();
    }
  }
}

}  // namespace app
