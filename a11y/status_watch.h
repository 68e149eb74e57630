// Whether assistive programs are listening: the desktop's accessibility
// bus (org.a11y.Bus on the session bus) says so in its org.a11y.Status
// properties IsEnabled and ScreenReaderEnabled. A thread of this object
// reads them once and then follows their changes, and the bus's coming and
// going, so a screen reader started after the program is still served.
// It never starts anything: where org.a11y.Bus has no owner, the answer
// is "no" until one appears.
//
// It talks D-Bus through libdbus, loaded at run time: SDL has usually
// loaded it already, and a machine without it simply has no accessibility.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace a11y {

class StatusWatch {
 public:
  // Starts following the bus at `address`; `changed` is called on the
  // watch's thread whenever the answer changes.
  StatusWatch(std::string address, std::function<void()> changed);
  ~StatusWatch();  // stops the thread (within about a second)
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  bool enabled() const { return enabled_.load(); }

 private:
  struct Bus;
  void run(const std::string& address);
  void publish(bool on);

  std::function<void()> changed_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> stop_{false};
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace a11y
