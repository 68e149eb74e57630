// The window loop on SDL2 with Dear ImGui's SDL platform backend; frames are
// drawn on the CPU into the window's pixels (draw_raster, window_canvas).
// It draws only when something changed (input, a wake-up from the worker, a
// caret that blinks), so an idle window sleeps in SDL_WaitEvent; which
// frames are due is frame_schedule's rule. run() opens the window, then
// hands it to the loop.
#include "backend/window_loop.h"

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

#include "a11y/access.h"
#include "a11y/session_bus.h"
#include "backend/access_keys.h"
#include "backend/frame_schedule.h"
#include "backend/logo.h"
#include "backend/window_canvas.h"
#include "backend/x11_errors.h"
#include "ui/i18n.h"
#include "ui/imgui_compat.h"
#include "ui/state.h"
#include "ui/ui.h"

namespace app {

namespace {

constexpr int kWidthDp = 900, kHeightDp = 680;
constexpr int kMinWidthDp = 720, kMinHeightDp = 540;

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
  bool isWakeEvent(Uint32 type) const { return type == type_; }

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

// Everything SDL- and ImGui-side that lives as long as the window: torn
// down in reverse order when run() fails, left to the end of the process
// when the user has closed the window.
struct Session {
  SDL_Window* window = nullptr;
  std::unique_ptr<WindowCanvas> canvas;
  std::unique_ptr<LogoPicture> logo;
  Texture fontTexture;  // the atlas's alpha pixels, owned by the atlas
  bool imgui = false, platform = false;
  std::shared_ptr<Waker> waker;
  // Screen readers: null without a session bus (see a11y/access.h). Its
  // wake-ups only have the loop dispatch the bus; they draw no frame.
  std::unique_ptr<a11y::Access> access;
  std::shared_ptr<Waker> accessWaker;
  // Set when the user has closed the window: the process ends next (see
  // run()), so nothing of SDL is torn down under a thread that may still
  // wake the window.
  bool leftForExit = false;

  ~Session() {
    access.reset();
    if (accessWaker) accessWaker->close();
    if (waker) waker->close();  // waits out a wake-up in progress
    if (leftForExit) return;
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
// and "dummy" drivers: a window nobody can see or close. So only the
// desktop drivers are asked for, unless the user named one in
// SDL_VIDEODRIVER. X11 comes first; Wayland is added only where the
// session names a compositor that can be found (WAYLAND_DISPLAY set, as an
// absolute socket path or a name under XDG_RUNTIME_DIR). Asking for X11
// alone otherwise also keeps libwayland from printing its own complaint on
// a machine with no display at all.
void chooseVideoDrivers() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  const bool named = socket != nullptr && *socket != '\0';
  const bool findable = (runtime != nullptr && *runtime != '\0') || (named && socket[0] == '/');
  SDL_SetHint(SDL_HINT_VIDEODRIVER, named && findable ? "x11,wayland" : "x11");
}

// Ctrl+Q closes the window, as its close button does.
bool isQuitKey(const SDL_Event& ev) {
  return ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_q && (ev.key.keysym.mod & KMOD_CTRL) != 0;
}

// Keys the interface or the editor act on by their state: Tab, Enter,
// Escape, arrows and the other editing keys; Space while no field takes
// text (it presses the focused button); letters only as Ctrl shortcuts.
// Typed text arrives as text events and is never held up: a long name
// typed or pasted quickly costs no frame per character.
bool readAsState(const SDL_Keysym& key) {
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

// Whether the event must wait for the next frame (see KeyTaps).
bool holdBack(KeyTaps& taps, const SDL_Event& ev) {
  if (ev.type == SDL_KEYDOWN && readAsState(ev.key.keysym)) taps.down(ev.key.keysym.scancode);
  return ev.type == SDL_KEYUP && taps.releaseWaits(ev.key.keysym.scancode);
}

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

// Opens the window hidden, sizes it for the display's density, shows it
// and sets up the drawing path (the canvas) and the toolkit with its SDL
// platform backend. `logo` gets the texture it is drawn with.
diag::MaybeError openWindow(Session& session, Logo& logo, Scale& scale) {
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

  scale = measureScale(session.window, *session.canvas);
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
  return std::nullopt;
}

// Builds the font atlas for the scale, and on a move to a display of
// another density also a sharper logo.
void rasteriseForScale(Session& session, ui::UI& face, const ui::Image& logo, float pxPerDp,
                       float& fontScale) {
  if (pxPerDp == fontScale) return;
  if (fontScale != 0.f) {  // moved to a display of another density
    std::unique_ptr<LogoPicture> sharper = scaledLogo(logo, pxPerDp);
    face.SetLogoTexture(static_cast<ImTextureID>(&sharper->texture));
    session.logo = std::move(sharper);
  }
  fontScale = pxPerDp;
  ImGuiIO& io = ImGui::GetIO();
  face.BuildFonts(*io.Fonts, fontScale);
  unsigned char* alpha = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
  session.fontTexture = Texture{w, h, 1, alpha};
  io.Fonts->SetTexID(static_cast<ImTextureID>(&session.fontTexture));
}

// Lays out and draws one frame into the window's pixels.
void drawFrame(Session& session, ui::UI& face, const Scale& scale) {
  ImGuiIO& io = ImGui::GetIO();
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

  // What a screen reader asked for is done as a click or key would be.
  if (session.access) {
    for (const ui::AccessRequest& r : session.access->takeRequests()) {
      face.Apply(r);
      // Focusing something in the window gives the window the keyboard (a
      // desktop without a window manager never does).
      if (r.Action == ui::AccessAction::Focus &&
          (SDL_GetWindowFlags(session.window) & SDL_WINDOW_INPUT_FOCUS) == 0) {
        SDL_RaiseWindow(session.window);
        SDL_SetWindowInputFocus(session.window);
      }
    }
  }
  face.HandleEvents(frame);
  ImGui::NewFrame();
  face.Layout(frame);
  ImGui::Render();
  if (const ui::AccessTree* tree = session.access ? face.AccessibleTree() : nullptr) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(session.window, &x, &y);
    session.access->frame(*tree, (SDL_GetWindowFlags(session.window) & SDL_WINDOW_INPUT_FOCUS) != 0, x, y);
  }

  PixelTarget target;
  if (session.canvas->begin(&target)) {
    drawLists(*ImGui::GetDrawData(), target);
    session.canvas->present();
  }
}

// The loop: sleeps until something happens, feeds the events to the
// toolkit and draws the frames the schedule says are due, until the window
// is closed.
void loop(Session& session, ui::UI& face, const ui::Image& logo, Scale scale) {
  float fontScale = 0.f;  // the scale the atlas was rasterised at
  FrameSchedule schedule;
  KeyTaps taps;
  SDL_Event heldOver{};   // an event kept back for this frame by `taps`
  bool haveHeldOver = false;
  bool textOfTakenKey = false;  // the last key press went to the screen reader
  for (;;) {
    // Sleep until something happens, unless a frame is already due.
    SDL_Event ev;
    bool have = false;
    taps.newFrame();
    if (session.access) {
      if (session.access->turn()) schedule.change();
      face.SetAccessible(session.access->on());
    }
    if (haveHeldOver) {
      ev = heldOver;
      have = true;
      haveHeldOver = false;
    } else if (!schedule.due()) {
      const bool animating = face.Animating();
      const int wait = FrameSchedule::waitMs(animating, ui::imgui_compat::caretClock());
      have = SDL_WaitEventTimeout(&ev, wait) != 0;
      if (!have) schedule.waitTimedOut(animating);
    } else {
      have = SDL_PollEvent(&ev) != 0;
    }
    while (have) {
      if (holdBack(taps, ev)) {
        heldOver = ev;
        haveHeldOver = true;
        schedule.change();
        break;
      }
      // Closing during a watch asks first (stop it, or keep it minimised).
      if (isQuitKey(ev)) {
        if (face.RequestClose()) return;
        schedule.change();
        have = SDL_PollEvent(&ev) != 0;
        continue;
      }
      // A screen reader's own key commands come first; a key it takes is
      // not the window's, nor is the text that key types (keypad + would
      // put a "+" in the name field), which SDL sends as its own event.
      if ((ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) && session.access &&
          session.access->key(accessKey(ev.key))) {
        if (ev.type == SDL_KEYDOWN) textOfTakenKey = true;
        have = SDL_PollEvent(&ev) != 0;
        continue;
      }
      if (ev.type == SDL_KEYDOWN) textOfTakenKey = false;
      if (ev.type == SDL_TEXTINPUT && textOfTakenKey) {
        textOfTakenKey = false;
        have = SDL_PollEvent(&ev) != 0;
        continue;
      }
      ImGui_ImplSDL2_ProcessEvent(&ev);
      keyModifiers(ev);
      if (ev.type == SDL_QUIT) return;
      if (ev.type == SDL_WINDOWEVENT) {
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE &&
            ev.window.windowID == SDL_GetWindowID(session.window) && face.RequestClose()) {
          return;
        }
        if (ev.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
            ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Scale now = measureScale(session.window, *session.canvas);
          if (now.pxPerDp != scale.pxPerDp || now.pixelsPerUnit != scale.pixelsPerUnit) {
            scale = now;
            applySizes(session.window, scale, false);
          }
        }
        schedule.change();
      } else if (session.waker->isWakeEvent(ev.type)) {
        schedule.change();
      } else if (session.accessWaker && session.accessWaker->isWakeEvent(ev.type)) {
        // The bus is dispatched at the top of the next turn.
      } else if (isInput(ev.type)) {
        schedule.input();
      }
      have = SDL_PollEvent(&ev) != 0;
    }
    if (!schedule.take()) continue;
    rasteriseForScale(session, face, logo, scale.pxPerDp, fontScale);
    drawFrame(session, face, scale);
    // The answer to the close question, given in that frame's clicks.
    if (face.TakeQuit()) return;
    if (face.TakeMinimise()) SDL_MinimizeWindow(session.window);
  }
}

}  // namespace

diag::MaybeError run(const ConnectFn& connect) {
  // The logo decodes on a second core while SDL connects to the display,
  // both taking tens of milliseconds before the window can show. It is
  // still judged first: without it no window is made.
  std::future<Logo> decoding = std::async(std::launch::async, loadLogo);

  // The close button asks the interface first (a watch may be running):
  // no quit of SDL's own behind it. SIGINT and SIGTERM still quit at once.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Let the desktop keep compositing while the window is open.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  WindowCanvas::preferPlainFramebuffer();
  chooseVideoDrivers();
  bool sdlUp = false;
  {
    const a11y::NoBusAutolaunch noBus;
    sdlUp = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  const std::string sdlError = sdlUp ? "" : SDL_GetError();
  Logo logo = decoding.get();  // bounded: one fixed picture
  if (logo.Err) {
    SDL_Quit();
    return diag::Error("embedded logo: " + logo.Err->message);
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
  LogXErrors();
  Session session;
  Scale scale;
  if (diag::MaybeError err = openWindow(session, logo, scale)) return err;

  // The state, the program's actions and the interface. The actions reach
  // the UI's name editor through `uiRef`, filled in once New has returned.
  auto state = std::make_shared<ui::State>();
  std::shared_ptr<Waker> waker = session.waker;
  ui::UI* uiRef = nullptr;
  ui::Callbacks callbacks =
      connect(state, [waker] { waker->wake(); },
              [&uiRef] { return uiRef != nullptr ? uiRef->ClientName() : std::string(); });
  std::unique_ptr<ui::UI> face = ui::UI::New("linux", logo.Image, *state, std::move(callbacks));
  uiRef = face.get();

  // Screen readers are served once the window is up; only where there is a
  // session bus, and only while one listens.
  const Uint32 accessEvent = SDL_RegisterEvents(1);
  if (accessEvent != static_cast<Uint32>(-1)) {
    session.accessWaker = std::make_shared<Waker>(accessEvent);
    std::shared_ptr<Waker> accessWaker = session.accessWaker;
    session.access = a11y::Access::start("hopwise-client", [accessWaker] { accessWaker->wake(); });
  }

  loop(session, *face, logo.Image, scale);
  // Closed, perhaps mid-run. SDL is left up: SDL's wake-up for a worker goes
  // to the window over its second X connection, so destroying the window on
  // the first races it however the worker is stopped. The caller ends the
  // process at once, and the window goes with the process's connections.
  session.leftForExit = true;
  return std::nullopt;
}

}  // namespace app
