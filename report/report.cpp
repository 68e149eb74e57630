// Behaviour that belongs to the records themselves.
#include "report/report.h"

#include "text/i18n.h"

namespace diag {

std::string Target::Name(std::string_view lang) const {
  if (LabelKey.empty()) return Label;
  std::string name = TextsIn(lang)(LabelKey);
  if (!name.empty() && name != LabelKey) return name;
  return Label;
}

}  // namespace diag
