// docs/report-format.md against report/fields.h: every record has its table,
// every row of fields.h its line, in the same order, with the same type, the
// same rule for when it is written and the version that added it. A key
// added to the files without a line in the page, or a line left for a key
// that is gone, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/fields.h"

namespace {

template <class T>
constexpr const char* kRecordName = nullptr;
template <>
constexpr const char* kRecordName<diag::Target> = "Target";
template <>
constexpr const char* kRecordName<diag::Sample> = "Sample";
template <>
constexpr const char* kRecordName<diag::Ping> = "Ping";
template <>
constexpr const char* kRecordName<diag::Result> = "Result";
template <>
constexpr const char* kRecordName<diag::Hop> = "Hop";
template <>
constexpr const char* kRecordName<diag::Finding> = "Finding";
template <>
constexpr const char* kRecordName<diag::Culprit> = "Culprit";
template <>
constexpr const char* kRecordName<diag::Path> = "Path";
template <>
constexpr const char* kRecordName<diag::Conclusion> = "Conclusion";
template <>
constexpr const char* kRecordName<diag::Report> = "Report";

std::string quoted(const char* name) { return std::string("`") + name + "`"; }

// The page's words for a member's type.
template <class M>
std::string typeWords() {
  if constexpr (std::is_same_v<M, std::string>) {
    return "text";
  } else if constexpr (std::is_same_v<M, int64_t>) {
    return "integer";
  } else if constexpr (std::is_same_v<M, double>) {
    return "number";
  } else if constexpr (std::is_same_v<M, bool>) {
    return "true or false";
  } else if constexpr (std::is_same_v<M, diag::List<int64_t>>) {
    return "list of integers, or null";
  } else if constexpr (diag::kIsList<M>) {
    return "list of " + quoted(kRecordName<typename M::value_type>) + ", or null";
  } else if constexpr (diag::kIsOptional<M>) {
    return quoted(kRecordName<typename M::value_type>) + ", or null";
  } else {
    return quoted(kRecordName<M>);
  }
}

std::string presenceWords(diag::Presence p) {
  switch (p) {
    case diag::Presence::Always: return "always";
    case diag::Presence::WhenSet: return "when set";
    case diag::Presence::Flattened: return "in place";
  }
  return "?";
}

// One line per row, as the page writes it: key | type | written.
template <class R>
std::vector<std::string> rowsOf() {
  std::vector<std::string> rows;
  for (const diag::Field<R>& f : diag::FieldsOf(R{})) {
    const std::string type = std::visit(
        [](auto member) {
          using M = std::remove_cvref_t<decltype(std::declval<R>().*member)>;
          return typeWords<M>();
        },
        f.member);
    const std::string key = f.presence == diag::Presence::Flattened ? "(in place)" : quoted(f.key);
    const std::string since = f.since ? std::string(", since ") + f.since : "";
    rows.push_back(key + " | " + type + " | " + presenceWords(f.presence) + since);
  }
  return rows;
}

std::map<std::string, std::vector<std::string>> fieldRows() {
  std::map<std::string, std::vector<std::string>> all;
  auto add = [&]<class R>(R) { all[kRecordName<R>] = rowsOf<R>(); };
  add(diag::Report{});
  add(diag::Result{});
  add(diag::Target{});
  add(diag::Ping{});
  add(diag::Sample{});
  add(diag::Path{});
  add(diag::Hop{});
  add(diag::Finding{});
  add(diag::Culprit{});
  add(diag::Conclusion{});
  return all;
}

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The tables of the page, by the record named in the heading above each:
// the first three cells of every row below the header.
std::map<std::string, std::vector<std::string>> pageRows(std::istream& page) {
  std::map<std::string, std::vector<std::string>> all;
  std::string record, line;
  while (std::getline(page, line)) {
    if (line.rfind("## `", 0) == 0) {
      record = line.substr(4, line.find('`', 4) - 4);
      all[record];
      continue;
    }
    if (record.empty() || line.rfind("| ", 0) != 0 || line.rfind("| key ", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) cells.push_back(trim(cell));
    if (cells.size() < 4) continue;
    all[record].push_back(cells[0] + " | " + cells[1] + " | " + cells[2]);
  }
  return all;
}

TEST(ReportFormatDoc, DescribesEveryKeyOfEveryRecordInOrder) {
  std::ifstream page(std::string(HOPWISE_TEST_DIR) + "/../docs/report-format.md");
  ASSERT_TRUE(page) << "docs/report-format.md is missing";
  const auto documented = pageRows(page);
  const auto written = fieldRows();
  for (const auto& [record, rows] : written) {
    const auto it = documented.find(record);
    ASSERT_NE(it, documented.end()) << "no table for " << record;
    EXPECT_EQ(it->second, rows) << "the table of " << record << " is not its rows in report/fields.h";
  }
  for (const auto& [record, rows] : documented)
    EXPECT_TRUE(written.count(record)) << "a table for " << record << ", which no file holds";
}

}  // namespace
