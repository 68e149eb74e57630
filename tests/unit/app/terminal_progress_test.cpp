// A terminal run's progress: the redrawn line and the plain lines.
#include "app/terminal_progress.h"
#include "unit/support/captured.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace app {
namespace {

const std::string kStep3 = "[3/3] Tracing the path to each datacenter...";

TEST(ProgressLine, NumberBarShareThenHeadingAndDetailAsFarAsTheyFit) {
  struct Case {
    int phase, total, done;
    std::string label, detail;
    int width;
    std::string want;
  } cases[] = {
      {1, 3, 0, "[1/3] Testing...", "", 0, "[1/3] [--------------------]   0%  Testing..."},
      // Phase 1 weighs 15 %, phase 2 35 %: two thirds through phase 2 is 38 %.
      {2, 6, 4, "[2/3] Datacenters...", "10.0.0.1 loss 0%", 0,
       "[2/3] [########------------]  38%  Datacenters...  10.0.0.1 loss 0%"},
      {3, 6, 6, kStep3, "path to 198.18.10.6 ...", 0,
       "[3/3] [####################] 100%  Tracing the path to each datacenter...  path to 198.18.10.6 ..."},
      // 80 columns: the heading gives way to what is measured now.
      {3, 6, 3, kStep3, "path to 198.18.10.4 ...", 80,
       "[3/3] [###############-----]  75%  path to 198.18.10.4 ..."},
      // Narrower still: cut so the line never reaches the last column.
      {3, 6, 3, kStep3, "path to 198.18.10.4 ...", 40, "[3/3] [###############-----]  75%  path"},
      {1, 0, 0, "no number", "", 0, "[--------------------]   0%  no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(ProgressLine(c.phase, c.total, c.done, c.label, c.detail, c.width), c.want);
  }
}

using hopwise_test::Captured;

void feed(ProgressPrinter& p) {
  p.OnProgress(1, 2, 0, "[1/3] One", "");
  p.OnProgress(1, 2, 2, "[1/3] One", "a  ok");
  p.OnProgress(3, 1, 0, kStep3, "path to x ...");
  p.OnProgress(3, 1, 1, kStep3, "");
  p.Finish();
}

TEST(ProgressPrinter, PlainLinesGiveEachHeadingOnceAndEveryMeasuredLine) {
  Captured out;
  ProgressPrinter p(out.f, false);
  feed(p);
  EXPECT_EQ(out.text(), "[1/3] One\n    a  ok\n" + kStep3 + "\n    path to x ...\n");
}

TEST(ProgressPrinter, RedrawsOneLineInPlaceAndBlanksWhatALongerOneLeft) {
  Captured out;
  ProgressPrinter p(out.f, true, 200);
  p.OnProgress(1, 1, 1, "[1/3] One", "a long measured line");
  // A new step: the last step's line is over, and the shorter line covers it.
  p.OnProgress(2, 1, 0, "[2/3] Two", "");
  p.Finish();
  const std::string first = "[1/3] [###-----------------]  15%  One  a long measured line";
  const std::string second = "[2/3] [###-----------------]  15%  Two";
  EXPECT_EQ(out.text(), "\r" + first + "\r" + second +
                            std::string(first.size() - second.size(), ' ') + "\n");
}

TEST(ProgressPrinter, RedrawnLineIsEndedOnlyWhenSomethingWasShown) {
  Captured out;
  ProgressPrinter p(out.f, true, 200);
  p.Finish();
  EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace app
