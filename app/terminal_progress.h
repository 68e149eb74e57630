// A run's progress on standard error when it runs in the terminal. On a
// terminal: one line redrawn in place (the step, a bar with the share done,
// and what is measured now). Elsewhere (a pipe, a file, TERM=dumb, and so
// what a terminal screen reader reads best): the lines of the window's log,
// each step's heading once and then a line per target or path.
#pragma once

#include <cstdio>
#include <string>

namespace app {

// The redrawn line: "[2/3] [#####-----]  35%  <heading>  <detail>", the
// step's number taken from the front of its heading, and only the detail
// when both do not fit; cut to `width` characters (the last column is left
// free, so the line never wraps and the carriage return finds its start).
// A width of 0 cuts nothing.
std::string ProgressLine(int phase, int total, int done, const std::string& label,
                         const std::string& detail, int width);

// Whether progress on `stream` is redrawn in place: a terminal whose TERM
// is not "dumb".
bool RedrawsInPlace(std::FILE* stream);

// Follows one run's progress calls on `stream`; used on the thread that runs
// the diagnosis only.
class ProgressPrinter {
 public:
  // `width` 0: the terminal's own, asked at every redraw (80 when unknown).
  ProgressPrinter(std::FILE* stream, bool redraw, int width = 0);

  void OnProgress(int phase, int total, int done, const std::string& label,
                  const std::string& line);
  // Ends the redrawn line, so what is written next starts on a line of its own.
  void Finish();

 private:
  int width() const;

  std::FILE* stream_;
  bool redraw_;
  int width_;
  std::string label_;    // the step's heading last shown
  std::string detail_;   // the last line of the step, kept while it goes on
  std::size_t shown_ = 0;  // characters of the redrawn line now on screen
};

}  // namespace app
