// Fuzzes the watch's two readers: any input is either refused with a
// one-line message or read into a watch report the writer encodes and the
// reader takes again unchanged, told in every language; and the journal
// reader never fails on a journal's own header, whatever follows it, and
// keeps only records that encode back to their own line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/watch_journal.h"
#include "report/watch_render.h"
#include "report/watch_report.h"

namespace {

[[noreturn]] void fail(const char* why, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", why, detail.c_str());
  std::abort();
}

void journal(std::string_view text) {
  const std::string data = "hopwise-watch-journal 1\n" + std::string(text);
  diag::JournalContents c;
  if (diag::MaybeError err = diag::ParseJournal(data, c)) fail("journal refused", err->message);
  std::size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  if (c.Rounds.size() + c.Pauses.size() + static_cast<std::size_t>(c.Damaged) != lines) {
    fail("journal lines unaccounted", std::string(text));
  }
  for (const diag::WatchRound& r : c.Rounds) {
    const std::string line = diag::JournalLine(r);
    diag::JournalContents again;
    if (diag::ParseJournal("hopwise-watch-journal 1\n" + line, again) || again.Rounds.size() != 1 ||
        diag::JournalLine(again.Rounds[0]) != line) {
      fail("journal record not stable", line);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  journal(text);
  diag::WatchReport watch;
  if (diag::MaybeError err = diag::ParseWatchReport(text, watch)) {
    if (err->message.empty() || err->message.find('\n') != std::string::npos)
      fail("refusal is not one line", err->message);
    return 0;
  }
  std::string encoded;
  if (diag::MaybeError err = diag::EncodeWatchJSON(watch, encoded)) fail("cannot encode", err->message);
  diag::WatchReport again;
  if (diag::MaybeError err = diag::ParseWatchReport(encoded, again)) fail("own encoding refused", err->message);
  std::string reencoded;
  if (diag::EncodeWatchJSON(again, reencoded) || reencoded != encoded) fail("not stable", encoded);
  for (const char* lang : {"en", "pt", "es"}) {
    again.Language = lang;
    (void)diag::RenderWatchText(again);
  }
  return 0;
}
