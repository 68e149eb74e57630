// The two report files (.txt and .json), their names and folder.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "diag/error.h"
#include "diag/report.h"

namespace diag {

struct SavedReports {
  std::string TxtPath;
  std::string JSONPath;
  MaybeError err;  // the first failure; none when both files were written
};

// dir empty: the executable's folder (working directory as fallback).
SavedReports WriteReports(const std::string& dir, const Report& report);

// "dorvantex-hopwise-<Sanitize(machine)>-YYYYMMDD-HHMMSS" of a broken-down local time.
std::string DefaultBasename(const std::string& machine, const std::tm& localTime);

std::string Sanitize(std::string_view text);

}  // namespace diag
