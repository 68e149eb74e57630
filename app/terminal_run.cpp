// The terminal run. The diagnosis runs on the calling thread inside a
// cancellable scope; one watcher thread waits for SIGINT and SIGTERM and
// cancels the token, which kills and reaps every probe child. Nothing is
// written to standard output or to a file until the report is complete.
#include "app/terminal_run.h"

#include <signal.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

#include "app/terminal_progress.h"
#include "probe/cancel.h"
#include "report/exit_status.h"
#include "report/json.h"
#include "report/paths.h"
#include "report/render.h"
#include "ui/i18n.h"

namespace app {

namespace {

// Turns SIGINT and SIGTERM into a cancel of `token` for its life. The
// signals are blocked before the run starts any thread, so every thread
// inherits the mask and only the watcher's sigtimedwait takes them; probe
// children start with every signal as the system sets it (probe/command).
// The first one cancels; any that come later (a second Ctrl+C while the
// probes are being reaped, or one while the finished report's few files
// are written, which then complete whole) are dropped at the end, so they
// cannot kill the process before it has said what happened.
class SignalsCancel {
 public:
  explicit SignalsCancel(std::shared_ptr<diag::CancelToken> token) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &before_);
    watcher_ = std::thread([this, token = std::move(token)] {
      const timespec step{0, 50 * 1000 * 1000};  // how soon the watcher sees the run has ended
      while (!stop_.load()) {
        if (sigtimedwait(&set_, nullptr, &step) > 0) {
          caught_.store(true);
          token->cancel();
          return;
        }
      }
    });
  }
  ~SignalsCancel() {
    stop_.store(true);
    watcher_.join();
    const timespec now{0, 0};
    while (sigtimedwait(&set_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsCancel(const SignalsCancel&) = delete;
  SignalsCancel& operator=(const SignalsCancel&) = delete;

  bool caught() const { return caught_.load(); }

 private:
  sigset_t set_{};
  sigset_t before_{};
  std::atomic<bool> stop_{false};
  std::atomic<bool> caught_{false};
  std::thread watcher_;
};

bool writeWhole(std::FILE* out, const std::string& data) {
  return std::fwrite(data.data(), 1, data.size(), out) == data.size() && std::fflush(out) == 0;
}

// Where a terminal user stands, unlike Export's folder of the executable:
// files appear where the command was typed.
std::string folderFor(const std::string& outDir) {
  if (!outDir.empty()) return outDir;
  const std::string cwd = diag::WorkingDirectory();
  return cwd.empty() ? std::string(".") : cwd;
}

}  // namespace

int RunInTerminal(const TerminalRun& how, std::FILE* out, std::FILE* err) {
  diag::Options options;  // every other field 0: the engine's defaults, as from the window
  options.Customer = how.customer;
  options.Quick = how.quick;

  // A reader of standard output that goes away (| head) must not end the
  // process before the files are saved; the write then fails and says so.
  struct sigaction ignore {}, pipeBefore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipeBefore);
  struct RestorePipe {
    struct sigaction* before;
    ~RestorePipe() { sigaction(SIGPIPE, before, nullptr); }
  } restorePipe{&pipeBefore};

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
  if (!document.empty() && !writeWhole(out, document)) {
    std::fprintf(err, "hopwise-client: could not write the document to standard output\n");
    status = diag::kExitError;
  }

  if (how.outDir == "-") return status;
  const ExportedFiles files = ExportReport(folderFor(how.outDir), *report, how.write, how.picture);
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
