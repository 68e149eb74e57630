// The program's own probe environment: limits as the probes set them, the
// system's reverse lookup and plain threads.
#include "probe/probe_env.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace diag {

// These are the defaults of ProbeEnv's three members, and they keep no state between calls; this
// one hands the probe's limit back unchanged.
std::chrono::nanoseconds ProgramLimit(std::string_view, const std::string&,
                                      std::chrono::nanoseconds limit) {
  return limit;
}

std::string SystemReverseLookup(const std::string& ip) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  // inet_pton takes only numeric addresses: "::1" fails here and matches as IPv6 below, while a
  // host name fails both and gives empty text without a lookup.
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    len = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    len = sizeof(sockaddr_in6);
  } else {
    return {};
  }
  char host[NI_MAXHOST];
  // Without NI_NAMEREQD an address that has no name would come back as its own digits instead of
  // failing.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) != 0) {
    return {};
  }
  return host;
}

std::thread StartSystemThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace diag
