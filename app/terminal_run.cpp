// The terminal run. The diagnosis runs on the calling thread inside a
// cancellable scope; one watcher thread waits for SIGINT and SIGTERM and
// cancels the token, which kills and reaps every probe child. Nothing is
// written to standard output or to a file until the report is complete.
#include "app/terminal_run.h"

#include <memory>

#include "app/terminal_progress.h"
#include "app/terminal_signals.h"
#include "probe/cancel.h"
#include "report/exit_status.h"
#include "report/json.h"
#include "report/paths.h"
#include "report/render.h"
#include "ui/i18n.h"

namespace app {

bool WriteWhole(std::FILE* out, const std::string& data) {
  return std::fwrite(data.data(), 1, data.size(), out) == data.size() && std::fflush(out) == 0;
}

// Where a terminal user stands, unlike Export's folder of the executable:
// files appear where the command was typed.
std::string TerminalFolder(const std::string& outDir) {
  if (!outDir.empty()) return outDir;
  const std::string cwd = diag::WorkingDirectory();
  return cwd.empty() ? std::string(".") : cwd;
}

int RunInTerminal(const TerminalRun& how, std::FILE* out, std::FILE* err) {
  diag::Options options;  // every other field 0: the engine's defaults, as from the window
  options.Customer = how.customer;
  options.Quick = how.quick;

  const IgnoreBrokenPipe ignorePipe;

  ProgressPrinter progress(err, RedrawsInPlace(err));
  std::shared_ptr<const diag::Report> report;
  auto token = std::make_shared<diag::CancelToken>();
  const SignalsCancel signals(token);
  {
    diag::CancelScope scope(token);
    report = how.run(options, [&](int phase, int total, int done, const std::string& label,
                                  const std::string& line) {
      progress.OnProgress(phase, total, done, label, line);
    });
  }
  const bool cancelled = token->cancelled() || signals.caught();
  progress.Finish();

  if (cancelled) {
    std::fprintf(err, "%s\n", ui::Gt("run.cancelled").c_str());
    return diag::kExitCancelled;
  }
  if (!report) {  // the engine promises one; say so rather than print an empty document
    std::fprintf(err, "hopwise-client: the diagnosis gave no report\n");
    return diag::kExitError;
  }

  int status = diag::ExitStatusFor(*report);
  std::string document;
  if (how.json) {
    if (diag::MaybeError e = diag::EncodeReportJSON(*report, document)) {
      std::fprintf(err, "hopwise-client: %s\n", e->message.c_str());
      status = diag::kExitError;
    } else {
      document += '\n';  // the record as the file holds it, and the line end a terminal needs
    }
  } else {
    document = diag::RenderText(*report);
  }
  if (!document.empty() && !WriteWhole(out, document)) {
    std::fprintf(err, "hopwise-client: could not write the document to standard output\n");
    status = diag::kExitError;
  }

  if (how.outDir == "-") return status;
  const ExportedFiles files = ExportReport(TerminalFolder(how.outDir), *report, how.write, how.picture);
  if (files.err) {
    std::fprintf(err, "%s\n", ui::Gt("save.failed", files.err->message).c_str());
    return diag::kExitError;
  }
  std::string names = files.TxtPath + ", " + files.JSONPath;
  if (!files.PngPath.empty()) names += ", " + files.PngPath;
  std::fprintf(err, "%s\n", ui::Gt("run.saved", names).c_str());
  return status;
}

}  // namespace app
