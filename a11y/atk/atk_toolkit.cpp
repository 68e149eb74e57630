// The accessibility module's entry point (built as hopwise-a11y.so): the
// ATK utility functions a toolkit provides, the bridge to the AT-SPI bus,
// and the GLib main context dispatched from the window's loop.
//
// The utility functions are set on ATK's base AtkUtil class itself: the
// bridge calls atk_add_global_event_listener and friends, which read the
// base class, and without a working add_global_event_listener the tree can
// be read but no event ever reaches a screen reader.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "a11y/atk/atk_objects.h"
#include "a11y/toolkit.h"

namespace a11y {

namespace {

AtkObjects* g_root = nullptr;  // whose root the bridge sees

// --- AtkUtil ---------------------------------------------------------------

struct Hook {
  guint signal;
  gulong hook;
};
std::map<guint, Hook> g_hooks;  // listener id -> emission hook
guint g_nextListener = 1;

struct KeyListener {
  AtkKeySnoopFunc fn;
  gpointer data;
};
std::map<guint, KeyListener> g_keyListeners;
guint g_nextKeyListener = 1;

AtkObject* utilRoot() { return g_root != nullptr ? g_root->root() : nullptr; }
const gchar* utilToolkitName() { return "hopwise"; }
const gchar* utilToolkitVersion() { return "1"; }

// "Gtk:AtkObject:state-change" (toolkit, type, signal) or "window:activate"
// (the window signals of AtkWindow).
guint utilAddListener(GSignalEmissionHook listener, const gchar* eventType) {
  gchar** parts = g_strsplit(eventType, ":", 3);
  const guint n = g_strv_length(parts);
  GType type = 0;
  const gchar* signal = nullptr;
  if (n == 3) {
    type = g_type_from_name(parts[1]);
    signal = parts[2];
  } else if (n == 2 && std::strcmp(parts[0], "window") == 0) {
    type = ATK_TYPE_WINDOW;
    signal = parts[1];
  }
  guint id = 0;
  if (type != 0) {
    // Interface types have their signals once a class implementing them exists.
    const guint sig = g_signal_lookup(signal, type);
    if (sig != 0) {
      id = g_nextListener++;
      g_hooks[id] = {sig, g_signal_add_emission_hook(sig, 0, listener, g_strdup(eventType), g_free)};
    }
  }
  g_strfreev(parts);
  return id;
}

void utilRemoveListener(guint id) {
  const auto at = g_hooks.find(id);
  if (at == g_hooks.end()) return;
  g_signal_remove_emission_hook(at->second.signal, at->second.hook);
  g_hooks.erase(at);
}

guint utilAddKeyListener(AtkKeySnoopFunc fn, gpointer data) {
  const guint id = g_nextKeyListener++;
  g_keyListeners[id] = {fn, data};
  return id;
}

void utilRemoveKeyListener(guint id) { g_keyListeners.erase(id); }

void installUtil() {
  // The types whose signals listeners name must exist first.
  for (GType t : {ATK_TYPE_OBJECT, ATK_TYPE_COMPONENT, ATK_TYPE_TEXT, ATK_TYPE_WINDOW, ATK_TYPE_VALUE,
                  ATK_TYPE_ACTION, ATK_TYPE_EDITABLE_TEXT, ATK_TYPE_SELECTION, ATK_TYPE_TABLE,
                  ATK_TYPE_DOCUMENT, ATK_TYPE_HYPERTEXT})
    g_type_ensure(t);
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = utilRoot;
  util->get_toolkit_name = utilToolkitName;
  util->get_toolkit_version = utilToolkitVersion;
  util->add_global_event_listener = utilAddListener;
  util->remove_global_event_listener = utilRemoveListener;
  util->add_key_event_listener = utilAddKeyListener;
  util->remove_key_event_listener = utilRemoveKeyListener;
  // Kept referenced: the overrides live in the class structure.
}

// --- the GLib main context, dispatched from the window's loop -----------
//
// The loop sleeps in SDL's event wait, which knows nothing of GLib's file
// descriptors. A watcher thread polls them on the loop's behalf and wakes
// it when one is ready or GLib's next timeout is due; the loop itself does
// all the GLib work (prepare, query, check, dispatch), so every ATK call is
// made on the window's thread.
class Pump {
 public:
  explicit Pump(Host* host) : host_(host), ctx_(g_main_context_default()), stopFd_(eventfd(0, EFD_CLOEXEC)) {
    g_main_context_acquire(ctx_);
    watcher_ = std::thread([this] { watch(); });
  }
  ~Pump() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    interrupt();
    cv_.notify_all();
    watcher_.join();
    if (prepared_) {
      g_main_context_check(ctx_, maxPriority_, fds_.data(), static_cast<gint>(fds_.size()));
    }
    g_main_context_release(ctx_);
    close(stopFd_);
  }
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  void run() {
    disarm();
    if (prepared_) {
      // Whatever is ready now, without waiting.
      if (!fds_.empty()) (void)::poll(reinterpret_cast<pollfd*>(fds_.data()), fds_.size(), 0);
      if (g_main_context_check(ctx_, maxPriority_, fds_.data(), static_cast<gint>(fds_.size())))
        g_main_context_dispatch(ctx_);
      prepared_ = false;
    }
    g_main_context_prepare(ctx_, &maxPriority_);
    gint timeout = -1;
    gint n = static_cast<gint>(fds_.size());
    for (;;) {
      const gint need = g_main_context_query(ctx_, maxPriority_, &timeout, fds_.data(), n);
      if (need <= n) {
        fds_.resize(static_cast<std::size_t>(need));
        break;
      }
      n = need;
      fds_.resize(static_cast<std::size_t>(n));
    }
    prepared_ = true;
    std::lock_guard<std::mutex> lock(mu_);
    watched_.assign(fds_.begin(), fds_.end());
    for (GPollFD& f : watched_) f.revents = 0;
    timeoutMs_ = timeout;
    armed_ = true;
    cv_.notify_all();
  }

 private:
  static_assert(sizeof(GPollFD) == sizeof(pollfd), "GLib's poll records are poll(2)'s");

  void interrupt() {
    const uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
  }

  // Stops the watcher polling (it may be mid-poll) before the loop touches
  // the context.
  void disarm() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!armed_) return;
    armed_ = false;
    if (polling_) {
      interrupt();
      cv_.wait_for(lock, std::chrono::seconds(2), [this] { return !polling_; });
    }
  }

  void watch() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_ || armed_; });
      if (stop_) return;
      if (!armed_) continue;
      std::vector<pollfd> fds(watched_.size() + 1);
      for (std::size_t i = 0; i < watched_.size(); ++i)
        fds[i] = {watched_[i].fd, static_cast<short>(watched_[i].events), 0};
      fds.back() = {stopFd_, POLLIN, 0};
      // GLib's own timeout, if it has one; a second at most per wait.
      const int wait = timeoutMs_ < 0 ? 1000 : std::min(timeoutMs_, 1000);
      polling_ = true;
      lock.unlock();
      const int ready = ::poll(fds.data(), fds.size(), wait);
      lock.lock();
      polling_ = false;
      cv_.notify_all();
      if (fds.back().revents != 0) {
        uint64_t drained = 0;
        (void)!read(stopFd_, &drained, sizeof drained);
      }
      if (!armed_ || stop_) continue;
      const bool glibReady = ready > 0 && std::any_of(fds.begin(), fds.end() - 1, [](const pollfd& p) { return p.revents != 0; });
      if (glibReady || (ready == 0 && timeoutMs_ >= 0 && timeoutMs_ <= 1000)) {
        armed_ = false;  // until the loop has dispatched and armed again
        lock.unlock();
        host_->wake();
        lock.lock();
      }
    }
  }

  Host* host_;
  GMainContext* ctx_;
  int stopFd_;
  std::vector<GPollFD> fds_;  // the loop's; valid between prepare and check
  gint maxPriority_ = 0;
  bool prepared_ = false;

  std::mutex mu_;  // guards what follows, shared with the watcher
  std::condition_variable cv_;
  std::vector<GPollFD> watched_;
  int timeoutMs_ = -1;
  bool armed_ = false, polling_ = false, stop_ = false;
  std::thread watcher_;
};

// --- the toolkit -------------------------------------------------------

class AtkToolkit final : public Toolkit {
 public:
  explicit AtkToolkit(Host* host) : objects_(host), pump_(host) { g_root = &objects_; }
  ~AtkToolkit() override {
    atk_bridge_adaptor_cleanup();
    g_root = nullptr;
  }

  void send(const std::vector<Event>& events) override { objects_.send(events); }

  bool key(const KeyEvent& k) override {
    if (g_keyListeners.empty()) return false;
    AtkKeyEventStruct e{};
    e.type = k.Press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    e.state = k.Modifiers;
    e.keyval = k.Keysym;
    e.keycode = static_cast<guint16>(k.Keycode);
    e.timestamp = k.TimeMs;
    std::string text = k.Text;
    e.string = text.data();
    e.length = static_cast<gint>(text.size());
    // A copy: a listener may add or remove listeners.
    const std::map<guint, KeyListener> listeners = g_keyListeners;
    bool taken = false;
    for (const auto& [id, l] : listeners)
      if (l.fn(&e, l.data) != 0) taken = true;
    return taken;
  }

  void pump() override { pump_.run(); }

 private:
  AtkObjects objects_;
  Pump pump_;
};

}  // namespace

}  // namespace a11y

namespace a11y {
namespace {

// The bridge learns which events anyone listens to from the registry, by a
// call whose reply it handles in the main context; until then it sends no
// event, and the first frame's (the window's activation, the first focus)
// would be lost. A call of ours to the registry over the same connection
// is answered after the bridge's, so once it returns that reply is here to
// dispatch.
void settle() {
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return;
  DBusMessage* m = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                "org.a11y.atspi.Registry", "GetRegisteredEvents");
  if (m == nullptr) return;
  DBusError err;
  dbus_error_init(&err);
  if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, m, 2000, &err))
    dbus_message_unref(reply);
  dbus_error_free(&err);
  dbus_message_unref(m);
  // Whatever else the bridge awaits arrives within moments: dispatch until
  // the context has been quiet for a while, half a second at most.
  const gint64 start = g_get_monotonic_time();
  gint64 quietFrom = start;
  for (gint64 now = start; now - start < 500000 && now - quietFrom < 40000; now = g_get_monotonic_time()) {
    if (g_main_context_iteration(nullptr, FALSE))
      quietFrom = g_get_monotonic_time();
    else
      g_usleep(2000);
  }
}

}  // namespace
}  // namespace a11y

extern "C" __attribute__((visibility("default"))) a11y::Toolkit* hopwise_a11y_open(a11y::Host* host, int abi) {
  if (abi != a11y::kToolkitAbi || host == nullptr) return nullptr;
  static const bool util = (a11y::installUtil(), true);
  (void)util;
  auto toolkit = std::make_unique<a11y::AtkToolkit>(host);
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return nullptr;
  a11y::settle();
  return toolkit.release();
}
