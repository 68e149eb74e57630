// Progress of a terminal run. The redrawn line is overwritten with blanks
// rather than an erase sequence, so it needs nothing of a terminal beyond
// the carriage return.
#include "app/terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "text/utf8.h"
#include "ui/state.h"

namespace app {

namespace {

constexpr int kBarWidth = 20;

// The first `limit` characters of s.
std::string firstChars(const std::string& s, std::size_t limit) {
  std::size_t i = 0, n = 0;
  while (i < s.size() && n < limit) {
    i += diag::DecodeUtf8(s, i).size;
    ++n;
  }
  return s.substr(0, i);
}

}  // namespace

std::string ProgressLine(int phase, int total, int done, const std::string& label,
                         const std::string& detail, int width) {
  ui::Snapshot s;  // the window's own share of the run, for the same bar
  s.Phase = phase;
  s.Total = total;
  s.Done = done;
  const float fraction = ui::Fraction(s);
  const int filled = static_cast<int>(std::lround(fraction * kBarWidth));
  const int pct = static_cast<int>(std::lround(fraction * 100));

  // The step's heading starts with its number ("[2/3] ..."): the number
  // goes before the bar, where it stays put while the rest changes.
  std::string number, heading = label;
  if (const std::size_t close = label.find("] "); !label.empty() && label[0] == '[' &&
                                                   close != std::string::npos && close < 8) {
    number = label.substr(0, close + 1);
    heading = label.substr(close + 2);
  }
  std::string line = number.empty() ? std::string() : number + " ";
  line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] ";
  line += (pct < 10 ? "  " : pct < 100 ? " " : "") + std::to_string(pct) + "%  ";

  const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : std::string::npos;
  const std::size_t used = diag::CountUtf8(line);
  std::string rest = heading;
  if (!detail.empty()) {
    const std::string both = heading + "  " + detail;
    // What is measured now matters more than the heading, when only one fits.
    rest = room == std::string::npos || used + diag::CountUtf8(both) <= room ? both : detail;
  }
  line += rest;
  return room == std::string::npos ? line : firstChars(line, room);
}

bool RedrawsInPlace(std::FILE* stream) {
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(::fileno(stream)) == 1;
}

ProgressPrinter::ProgressPrinter(std::FILE* stream, bool redraw, int width)
    : stream_(stream), redraw_(redraw), width_(width) {}

int ProgressPrinter::width() const {
  if (width_ > 0) return width_;
  winsize ws{};
  if (::ioctl(::fileno(stream_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void ProgressPrinter::OnProgress(int phase, int total, int done, const std::string& label,
                                 const std::string& line) {
  if (!redraw_) {
    if (!label.empty() && label != label_) std::fprintf(stream_, "%s\n", label.c_str());
    if (!line.empty()) std::fprintf(stream_, "    %s\n", line.c_str());
    if (!label.empty()) label_ = label;
    std::fflush(stream_);
    return;
  }
  if (!label.empty() && label != label_) {
    label_ = label;
    detail_.clear();  // a new step: the last one's line is over
  }
  if (!line.empty()) detail_ = line;
  const std::string text = ProgressLine(phase, total, done, label_, detail_, width());
  const std::size_t chars = diag::CountUtf8(text);
  std::string out = "\r" + text;
  if (chars < shown_) out += std::string(shown_ - chars, ' ');
  shown_ = chars;
  std::fputs(out.c_str(), stream_);
  std::fflush(stream_);
}

void ProgressPrinter::Finish() {
  if (redraw_ && shown_ > 0) {
    std::fputs("\n", stream_);
    std::fflush(stream_);
  }
  shown_ = 0;
}

}  // namespace app
