// Cause codes and their texts. The probes write the text of a code in the
// run's language; a report read back gets its codes from the texts again, so
// every rule about causes compares codes and works on both.
#include "report/causes.h"

#include "text/i18n.h"

namespace diag {
namespace {

struct Row {
  Cause cause;
  const char* suffix;  // after "err." or "err.<program>."
  bool perProgram;
};

constexpr Row kRows[] = {
    {Cause::Missing, "missing", true},     {Cause::Denied, "denied", true},
    {Cause::Unreadable, "unreadable", true}, {Cause::NoRoute, "noroute", false},
    {Cause::TimedOut, "timeout", false},   {Cause::NoReply, "noreply", false},
    {Cause::NoHops, "nohops", false},
};

}  // namespace

std::string CauseKey(Cause cause, std::string_view program) {
  for (const Row& r : kRows) {
    if (r.cause != cause) continue;
    return r.perProgram ? "err." + std::string(program) + "." + r.suffix : std::string("err.") + r.suffix;
  }
  return {};
}

std::string CauseText(Cause cause, std::string_view program, std::string_view lang) {
  const std::string key = CauseKey(cause, program);
  return key.empty() ? std::string() : TextsIn(lang)(key);
}

Cause CauseOfKey(std::string_view key) {
  for (const Row& r : kRows) {
    for (const char* program : {"ping", "trace"}) {
      if (CauseKey(r.cause, program) == key) return r.cause;
    }
  }
  return Cause::None;
}

Cause CauseOfText(const TableText& text) {
  if (const Cause own = CauseOfKey(text.key); own != Cause::None) return own;
  for (const TableText& carried : text.args) {
    if (!carried.known()) continue;
    if (const Cause c = CauseOfText(carried); c != Cause::Failed) return c;
  }
  return Cause::Failed;
}

}  // namespace diag
