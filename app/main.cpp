// Program entry: reads the command line, sets the language, then runs the
// offline self-tests, prints a saved report or draws its paths, runs a
// diagnosis or a watch in the terminal, or opens the window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/cli.h"
#include "app/report_command.h"
#include "app/selftest_driver.h"
#include "app/terminal_run.h"
#include "app/terminal_watch.h"
#include "backend/log_line.h"
#include "backend/window_loop.h"
#include "report/exit_status.h"
#include "text/i18n.h"

namespace {

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool hasDisplay() { return set("DISPLAY") || set("WAYLAND_DISPLAY"); }

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 && argv[0] ? argv[0] : "hopwise-client";
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  app::ParsedCommandLine cl = app::parseCommandLine(program, args, diag::DefaultLang());
  if (cl.exitStatus >= 0) {
    std::fputs(cl.message.c_str(), cl.messageToStdout ? stdout : stderr);
    return cl.exitStatus;
  }
  diag::SetLang(cl.options.lang);

  if (cl.options.readReport && cl.options.drawPicture)
    return app::writePicture(cl.options.report, cl.options.picture, stderr);
  if (cl.options.readReport) return app::printReport(cl.options.report, stdout, stderr);

  // Before anything of the window: a terminal run never loads a window
  // library's display code, the accessibility module or a bus.
  if (cl.options.run) {
    app::TerminalRun how;
    how.quick = cl.options.quick;
    how.json = cl.options.json;
    how.customer = cl.options.name;
    how.outDir = cl.options.out;
    return app::RunInTerminal(how, stdout, stderr);
  }

  // Without a display the watch runs in the terminal, and like -run never
  // touches the window's libraries.
  if (cl.options.watch && !hasDisplay()) {
    app::TerminalWatch how;
    how.durationMs = cl.options.watchMs;
    how.json = cl.options.json;
    how.customer = cl.options.name;
    how.outDir = cl.options.out;
    return app::WatchInTerminal(how, stdout, stderr);
  }

  if (cl.options.selftest) {
    int status = app::runSelfTest(std::cout);
    std::cout.flush();
    return status;
  }

  // The window's buttons drive these actions; they live until the window is gone.
  app::Actions actions;
  // With a display, -watch opens the window on the watch screen.
  if (cl.options.watch) actions.watchOnStart = cl.options.watchMs;
  diag::MaybeError err = app::run([&actions](std::shared_ptr<ui::State> state,
                                             std::function<void()> wake,
                                             std::function<std::string()> clientName) {
    actions.state = std::move(state);
    actions.wake = std::move(wake);
    actions.clientName = std::move(clientName);
    return actions.callbacks();
  });
  // The window is closed (its close button, Ctrl+Q, or SIGINT/SIGTERM, which
  // SDL turns into a quit): a run still in progress is cancelled and its
  // probe children killed and reaped, then the process ends at once, leaving
  // the window to the system (see app::run).
  actions.Close();
  std::cout.flush();
  std::fflush(nullptr);
  if (err) {
    app::LogLine(err->message);
    _exit(diag::kExitError);
  }
  _exit(diag::kExitOk);
}
