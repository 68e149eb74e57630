// The -report road. The document is built whole before anything is written,
// so a bad file never leaves half a document on standard output; the picture
// is written whole or not at all.
#include "app/report_command.h"

#include <sys/stat.h>

#include <new>
#include <string_view>
#include <vector>

#include "app/paths_picture.h"
#include "app/watch_picture.h"
#include "engine/rejudge.h"
#include "report/render.h"
#include "report/report_files.h"
#include "report/report_read.h"
#include "report/watch_render.h"
#include "report/watch_report.h"
#include "text/i18n.h"

namespace app {

namespace {

// "hopwise-client: <message>" as one line: the paths in it come from the
// user, and their line ends would split it.
int failure(std::FILE* err, const std::string& message) {
  std::string line = "hopwise-client: " + message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(err, "%s\n", line.c_str());
  return 1;
}

// Whether the file at `path` holds a watch report rather than a diagnosis.
// A file that cannot be read is no watch here: the diagnosis's reader then
// says what is wrong with it, as it always has.
bool isWatchFile(const std::string& path) {
  std::string data;
  return !diag::ReadReportBytes(path, data) && diag::IsWatchJSON(data);
}

void tellWarnings(const std::vector<std::string>& warnings, std::FILE* err) {
  for (const std::string& w : warnings) std::fprintf(err, "hopwise-client: warning: %s\n", w.c_str());
}

// Reads a watch report and tells it in the current language: its summary's
// own texts follow the language it is rendered in, and each diagnosis in it
// is retold and judged afresh as -report does a diagnosis.
bool readWatch(const std::string& path, diag::WatchReport& watch, std::FILE* err) {
  std::vector<std::string> warnings;
  if (diag::MaybeError e = diag::ReadWatchReportFile(path, watch, &warnings)) {
    failure(err, e->message);
    return false;
  }
  tellWarnings(warnings, err);
  const std::string& lang = diag::CurrentLang();
  for (diag::WatchEpisode& e : watch.Episodes) {
    if (e.Diagnosis) diag::Rejudge(*e.Diagnosis, lang);
  }
  watch.Language = lang;
  return true;
}

// Reads and retells the report at `path`; false (with its line on `err`)
// when it cannot be read. Texts that could not be read back are shown as
// stored; support is told which, and the document or picture is still made.
bool readReport(const std::string& path, diag::Report& report, std::FILE* err) {
  std::vector<std::string> warnings;
  if (diag::MaybeError e = diag::ReadReportFile(path, report, &warnings)) {
    failure(err, e->message);
    return false;
  }
  tellWarnings(warnings, err);
  diag::Rejudge(report, diag::CurrentLang());
  return true;
}

bool endsWithNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// Why the picture must not be written at `out`, or "": a typo in the
// command line must never turn a report into a PNG. The report being read
// is refused under any of its names (another path, a hard link, a link),
// and so is any existing report file.
std::string pictureRefusal(const std::string& input, const std::string& out) {
  struct stat outSt {}, inSt {};
  if (::stat(out.c_str(), &outSt) != 0) return "";  // nothing there yet (or unreachable: the write says)
  if (::stat(input.c_str(), &inSt) == 0 && inSt.st_dev == outSt.st_dev && inSt.st_ino == outSt.st_ino)
    return out + ": is the report being read; the picture needs a name of its own";
  for (const char* ext : {".json", ".txt"}) {
    if (endsWithNoCase(out, ext))
      return out + ": a " + ext + " file is already there; the picture is never written over a report";
  }
  return "";
}

// The picture road itself; writePicture adds the memory guard.
int drawPicture(const std::string& path, const std::string& picturePath, std::FILE* err) {
  if (const std::string why = pictureRefusal(path, picturePath); !why.empty()) return failure(err, why);
  if (isWatchFile(path)) {
    diag::WatchReport watch;
    if (!readWatch(path, watch, err)) return 1;
    // Drawn and written in one call, whole or not at all, replacing a
    // picture there: asked once more just before it.
    if (const std::string why = pictureRefusal(path, picturePath); !why.empty()) return failure(err, why);
    if (diag::MaybeError e = ReplaceWatchPicture(picturePath, watch)) return failure(err, e->message);
    return 0;
  }
  diag::Report report;
  if (!readReport(path, report, err)) return 1;
  std::string png;
  if (diag::MaybeError e = EncodePathsPicture(report, diag::CurrentLang(), png)) return failure(err, e->message);
  // Asked again just before the write: the report file may have been put
  // there while the picture was drawn.
  if (const std::string why = pictureRefusal(path, picturePath); !why.empty()) return failure(err, why);
  // The user named this file: an earlier picture there is replaced.
  if (diag::MaybeError e = diag::WriteWholeFile(picturePath, png)) return failure(err, e->message);
  return 0;
}

}  // namespace

int printReport(const std::string& path, std::FILE* out, std::FILE* err) {
  // The reader bounds what a report may hold; a machine short of memory
  // still gets one line rather than an abort.
  try {
    std::string text;
    if (isWatchFile(path)) {
      diag::WatchReport watch;
      if (!readWatch(path, watch, err)) return 1;
      text = diag::RenderWatchText(watch);
    } else {
      diag::Report report;
      if (!readReport(path, report, err)) return 1;
      text = diag::RenderText(report);
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
      std::fprintf(err, "hopwise-client: could not write the document to standard output\n");
      return 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return failure(err, path + ": not enough memory to show this report");
  }
}

int writePicture(const std::string& path, const std::string& picturePath, std::FILE* err) {
  try {
    return drawPicture(path, picturePath, err);
  } catch (const std::bad_alloc&) {
    return failure(err, path + ": not enough memory to draw this report");
  }
}

}  // namespace app
