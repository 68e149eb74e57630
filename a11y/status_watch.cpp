// Following org.a11y.Status over libdbus.
#include "a11y/status_watch.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

namespace a11y {

namespace {

// Keeps one flag in step with the accessibility bus, on a thread that has its own libdbus
// connection. The thread loads the library, connects, then loops: it reads the status when that is
// stale, publishes the answer and sleeps in poll on the connection and an eventfd. A signal's
// content is not used; it only makes the status stale. The destructor sets the stop flag, writes
// to the eventfd to end the sleep, and joins.
constexpr const char* kA11yBus = "org.a11y.Bus";
constexpr const char* kA11yPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr int kCallTimeoutMs = 2000;

}  // namespace

// The few libdbus functions used, looked up at run time; X(name) once each.
#define HW_DBUS_FUNCTIONS(X) \
  X(dbus_threads_init_default) \
  X(dbus_error_init) \
  X(dbus_error_free) \
  X(dbus_connection_open_private) \
  X(dbus_bus_register) \
  X(dbus_bus_add_match) \
  X(dbus_connection_close) \
  X(dbus_connection_unref) \
  X(dbus_connection_get_unix_fd) \
  X(dbus_connection_read_write) \
  X(dbus_connection_pop_message) \
  X(dbus_connection_send_with_reply_and_block) \
  X(dbus_message_new_method_call) \
  X(dbus_message_append_args) \
  X(dbus_message_unref) \
  X(dbus_message_get_type) \
  X(dbus_message_iter_init) \
  X(dbus_message_iter_get_arg_type) \
  X(dbus_message_iter_get_basic) \
  X(dbus_message_iter_recurse) \
  X(dbus_message_iter_next)

struct StatusWatch::Bus {
// Each pointer bears the name of its libdbus function, so plain calls inside Bus go through the
// pointer and the program need not link against the library.
#define HW_DBUS(name) decltype(&::name) name = nullptr;
  HW_DBUS_FUNCTIONS(HW_DBUS)
#undef HW_DBUS
  void* lib = nullptr;
  DBusConnection* conn = nullptr;

  bool load() {
    lib = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    bool all = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      // One missing symbol fails the load, and run then returns before it calls through the table.
      all = all && fn != nullptr;
    };
#define HW_DBUS(name) get(name, #name);
    HW_DBUS_FUNCTIONS(HW_DBUS)
#undef HW_DBUS
    return all;
  }

  // A private connection to exactly this address: never an autolaunched bus.
  bool connect(const std::string& address) {
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    conn = dbus_connection_open_private(address.c_str(), &err);
    if (conn != nullptr && !dbus_bus_register(conn, &err)) {
      // libdbus leaves closing a private connection to its owner, and that has to happen before
      // the last reference goes.
      dbus_connection_close(conn);
      dbus_connection_unref(conn);
      conn = nullptr;
    }
    dbus_error_free(&err);
    if (conn == nullptr) return false;
    // The matches are added before the first status read, so a change in between still arrives as
    // a signal.
    for (const char* rule :
         {"type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
          "member='NameOwnerChanged',arg0='org.a11y.Bus'",
          "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
          "path='/org/a11y/bus',arg0='org.a11y.Status'"}) {
      dbus_error_init(&err);
      dbus_bus_add_match(conn, rule, &err);
      dbus_error_free(&err);
    }
    return true;
  }

  // A method call with string arguments; the reply, or null.
  DBusMessage* call(const char* dest, const char* path, const char* iface, const char* method,
                    const char* arg) {
    DBusMessage* m = dbus_message_new_method_call(dest, path, iface, method);
    if (m == nullptr) return nullptr;
    if (arg != nullptr) dbus_message_append_args(m, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID);
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, m, kCallTimeoutMs, &err);
    dbus_error_free(&err);
    dbus_message_unref(m);
    return reply;
  }

  bool hasOwner() {
    DBusMessage* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", kA11yBus);
    // Stays FALSE when the call fails or the reply has another type, so in doubt there is no
    // owner.
    dbus_bool_t owned = FALSE;
    DBusMessageIter it;
    if (r != nullptr && dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_BOOLEAN)
      dbus_message_iter_get_basic(&it, &owned);
    if (r != nullptr) dbus_message_unref(r);
    return owned != FALSE;
  }

  // IsEnabled or ScreenReaderEnabled, read from the bus's properties.
  bool statusOn() {
    DBusMessage* r = call(kA11yBus, kA11yPath, "org.freedesktop.DBus.Properties", "GetAll", kStatus);
    bool on = false;
    DBusMessageIter it, dict;
    if (r != nullptr && dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
      dbus_message_iter_recurse(&it, &dict);
      // The argument type turns to invalid past the last entry, which ends the loop. IsEnabled
      // false with ScreenReaderEnabled true gives true, in either order.
      while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        if (key != nullptr && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT &&
            (std::strcmp(key, "IsEnabled") == 0 || std::strcmp(key, "ScreenReaderEnabled") == 0)) {
          dbus_message_iter_recurse(&entry, &variant);
          dbus_bool_t value = FALSE;
          if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
            dbus_message_iter_get_basic(&variant, &value);
            on = on || value != FALSE;
          }
        }
        dbus_message_iter_next(&dict);
      }
    }
    if (r != nullptr) dbus_message_unref(r);
    return on;
  }

  ~Bus() {
    if (conn != nullptr) {
      dbus_connection_close(conn);
      dbus_connection_unref(conn);
    }
    // libdbus stays loaded: SDL may hold connections of its own.
  }
};

StatusWatch::StatusWatch(std::string address, std::function<void()> changed)
    : changed_(std::move(changed)), stopFd_(eventfd(0, EFD_CLOEXEC)) {
  thread_ = std::thread([this, address = std::move(address)] { run(address); });
}

StatusWatch::~StatusWatch() {
  // Set before the write, so that the woken thread finds it true. The eventfd is closed only after
  // the join, because the thread may still be polling it.
  stop_ = true;
  const uint64_t one = 1;
  (void)!write(stopFd_, &one, sizeof one);
  thread_.join();
  close(stopFd_);
}

void StatusWatch::publish(bool on) {
  // exchange returns the old value, so the callback runs only on a change: a first answer of false
  // matches the initial value and calls nothing.
  if (enabled_.exchange(on) != on && changed_) changed_();
}

void StatusWatch::run(const std::string& address) {
  Bus bus;
  if (!bus.load() || !bus.connect(address)) return;
  int fd = -1;
  if (!bus.dbus_connection_get_unix_fd(bus.conn, &fd)) return;
  bool stale = true;  // the status is to be read again
  while (!stop_) {
    if (stale) {
      // The owner is checked first because a method call to a name without one can make the bus
      // start that service.
      publish(bus.hasOwner() && bus.statusOn());
      stale = false;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // Signals that came in during the blocking calls above already sit in libdbus's queue, where
    // poll cannot see them; the one-second timeout limits their wait. An interrupted poll goes
    // back to the stop check.
    if (::poll(fds, 2, 1000) < 0) continue;
    if (stop_) break;
    if (!bus.dbus_connection_read_write(bus.conn, 0)) {  // the session bus has gone
      publish(false);
      return;
    }
    // Either signal matched means the answer may have changed.
    while (DBusMessage* m = bus.dbus_connection_pop_message(bus.conn)) {
      // The queue is emptied before the next read, so five signals in a row cost one read, not
      // five.
      if (bus.dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL) stale = true;
      bus.dbus_message_unref(m);
    }
  }
}

}  // namespace a11y
