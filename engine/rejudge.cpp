// Re-judging a read-back report: the stored conclusions were made by the
// program that wrote the file, perhaps an older one; support reads the ones
// this program draws from the same measurements.
#include "engine/rejudge.h"

#include "engine/classify.h"
#include "engine/conclude.h"
#include "report/report_read.h"

namespace diag {

void Rejudge(Report& report, const std::string& lang) {
  Retell(report, lang);
  // Written before repeated hops showed their figures: they show them now,
  // as the run would have.
  for (Path& p : report.Paths) ShowRepeatedHops(p);
  report.Conclusions = List<Conclusion>();
  report.OverallState.clear();
  Conclude(report);
}

}  // namespace diag
