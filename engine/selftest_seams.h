// Internal to the engine self-test: the parts it checks, passed in so that a
// test can hand it altered tables or a broken classifier and see the checks
// fail. RunSelfTest passes the real ones.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/classify.h"
#include "report/report.h"
#include "text/i18n.h"

namespace diag {

struct SelfTestParts {
  const LangTable* tables = nullptr;  // checked by the translation-table scenario
  std::function<HopClassification(const List<Hop>&)> classify;
  std::function<Ping(std::string, std::vector<Sample>)> buildPing;
};

// The real tables, ClassifyHops and BuildPing.
SelfTestParts RealSelfTestParts();

int runSelfTestWith(std::ostream& out, const SelfTestParts& parts);

}  // namespace diag
