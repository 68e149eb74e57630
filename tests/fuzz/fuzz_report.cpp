// Fuzzes the report reader: any input is either refused with a message or
// read into a report that the writer can encode and the reader takes again
// unchanged; retelling and rendering it in every language never fails.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/rejudge.h"
#include "report/json.h"
#include "report/render.h"
#include "report/report_read.h"
#include "text/i18n.h"

namespace {

[[noreturn]] void fail(const char* why, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", why, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  diag::Report report;
  if (diag::MaybeError err = diag::ParseReport(text, report)) {
    if (err->message.empty() || err->message.find('\n') != std::string::npos)
      fail("refusal is not one line", err->message);
    return 0;
  }
  // Whatever was taken is a report the program could have written.
  std::string encoded;
  if (diag::MaybeError err = diag::EncodeReportJSON(report, encoded)) fail("cannot encode", err->message);
  diag::Report again;
  if (diag::MaybeError err = diag::ParseReport(encoded, again)) fail("own encoding refused", err->message);
  std::string reencoded;
  if (diag::EncodeReportJSON(again, reencoded) || reencoded != encoded) fail("not stable", encoded);

  for (const char* lang : {"en", "pt", "es"}) {
    diag::Report told = report;
    diag::Rejudge(told, lang);
    if (told.Language != lang) fail("language not taken", lang);
    if (diag::RenderText(told).empty()) fail("empty document", lang);
  }
  return 0;
}
