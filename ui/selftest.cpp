// The layout self-test.
#include "ui/selftest.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/run.h"
#include "report/codes.h"
#include "report/watch.h"
#include "text/i18n.h"
#include "ui/forked_trials.h"
#include "ui/headless.h"
#include "ui/i18n.h"
#include "ui/state.h"
#include "ui/ui_impl.h"

namespace ui {

namespace {

// A layout that has not given a result in this long is stuck.
constexpr std::chrono::seconds kTrialBound{10};

// Lays out in this process. A failed check of the toolkit ends the process,
// so this runs only inside a forked trial.
LayoutResult layoutHere(const std::function<Dims(Frame&)>& layout, diag::Size size) {
  LayoutResult res;
  // Built before the first pass and kept through both, so whatever the toolkit keeps from the
  // first frame is there for the second.
  HeadlessContext context(size);
  Frame frame;
  frame.PxPerDp = frame.PxPerSp = 1.f;
  frame.Width = static_cast<float>(size.W);
  frame.Height = static_cast<float>(size.H);
  try {
    // Each pass overwrites res.D, so the extent returned is the second frame's. An exception in
    // either pass leaves the loop at once.
    for (int pass = 0; pass < 2; ++pass) {
      ImGui::NewFrame();
      res.D = layout(frame);
      ImGui::Render();
    }
  } catch (const std::exception& e) {
    // Replaces the whole result, so a fault in the second pass does not carry the first pass's
    // extent along.
    res = {{}, diag::Sprintf("panic: %v", e.what())};
  } catch (...) {
    res = {{}, "panic: unknown fault"};
  }
  // The context, possibly left mid-frame by a fault, goes with `context`.
  return res;
}

// A layout result as a trial's text and back: "W H Baseline" and the fault.
std::string encodeLayout(const LayoutResult& r) {
  // The fault goes last, after the first newline, so its own text may hold further newlines. A
  // good layout of 800 by 600 with baseline 0 travels as "800 600 0" and a newline with nothing
  // after it.
  return diag::Sprintf("%d %d %d\n%s", r.D.W, r.D.H, r.D.Baseline, r.Fault);
}

LayoutResult decodeLayout(const std::string& text) {
  LayoutResult r;
  const std::size_t nl = text.find('\n');
  // Both the three numbers and the newline are required, so text cut short becomes a fault instead
  // of a layout of partly read dimensions.
  if (std::sscanf(text.c_str(), "%d %d %d", &r.D.W, &r.D.H, &r.D.Baseline) != 3 || nl == std::string::npos)
    return {{}, "panic: unreadable layout result"};
  // With no fault the newline is the last character; nl + 1 then equals the text's length, for
  // which substr gives an empty string.
  r.Fault = text.substr(nl + 1);
  return r;
}

}  // namespace

LayoutResult layoutOnceWith(const std::function<Dims(Frame&)>& layout, diag::Size size) {
  layoutAtlas();  // built here once rather than in every child
  const TrialOutcome o =
      runForkedTrials(1, [&](int) { return encodeLayout(layoutHere(layout, size)); }, kTrialBound)[0];
  // A trial that did not run to its end has no encoded layout: its text is the reason, and becomes
  // the fault beside zero dimensions.
  return o.Ran ? decodeLayout(o.Text) : LayoutResult{{}, o.Text};
}

LayoutResult layoutOnce(UI& ui, diag::Size size) {
  return layoutOnceWith([&ui](Frame& f) { return ui.Layout(f); }, size);
}

// The fault is checked first because a faulted result has zero dimensions and would otherwise be
// reported as an empty layout. Filling the window exactly passes: in 900 by 680, a width of 900 is
// accepted and 901 overflows.
Verdict judgeLayout(const LayoutResult& r, diag::Size window) {
  if (!r.Fault.empty()) return {false, r.Fault};
  const diag::Size got{r.D.W, r.D.H};
  if (got.W < 1 || got.H < 1) return {false, diag::Sprintf("empty layout %v", got)};
  if (got.W > window.W || got.H > window.H)
    return {false, diag::Sprintf("overflows the window: %v > %v", got, window)};
  return {true, ""};
}

std::shared_ptr<const diag::Report> fakeReport(const std::string& state) {
  // The report of the language on screen, as a run started now would give.
  const diag::TextsIn T(diag::CurrentLang());
  auto r = std::make_shared<diag::Report>();
  r->Language = T.Lang();
  r->Version = diag::kReportVersion;
  r->Machine = "DESKTOP-EXAMPLE";
  r->System = "windows/amd64";
  r->StartLocal = "2026-08-10 14:30:00";
  r->StartUTC = "2026-08-10 17:30:00 UTC";
  r->LocalZone = "-03";
  r->Method = T("method.unix", "ping", "traceroute", "linux");
  r->OverallState = state;
  auto make = [&T](const char* level, const char* title, const char* measured, const char* action) {
    diag::Conclusion c;
    c.Level = level;
    c.Title = T(title);
    c.Measured = T(measured);
    c.Means = T("c.ctrl.ok.means");
    c.Action = T(action);
    c.Confidence = diag::kHigh;
    c.ConfidenceReason = T("c.ctrl.ok.conf");
    return c;
  };
  r->Conclusions.push_back(make(diag::kOk, "c.ctrl.ok.title", "c.ctrl.ok.measured", "c.ctrl.ok.action"));
  if (state == diag::kDegraded || state == diag::kCritical)
    r->Conclusions.push_back(make(diag::kWarning, "c.site.both.title", "c.site.both.means", "c.site.both.action"));
  if (state == diag::kCritical)
    r->Conclusions.push_back(make(diag::kCritical, "c.ctrl.bad.title", "c.ctrl.bad.means", "c.ctrl.bad.action"));
  return r;
}

WatchShown fakeWatch() {
  WatchShown w;
  w.Active = w.Running = true;
  diag::WatchReport& r = w.Report;
  r.Language = diag::CurrentLang();
  r.StartWallMs = 1'786'388'520'000;
  r.DurationMs = 30 * 60'000;
  r.Groups = {diag::kGroupControl, diag::kSiteOrlando, diag::kSiteMiami, diag::kGroupGateway};
  for (int m = 0; m < 30; ++m) {
    diag::SummaryBucket b;
    b.StartMonoMs = m * diag::kBucketMs;
    b.StartWallMs = r.StartWallMs + b.StartMonoMs;
    for (const std::string& g : r.Groups) {
      const int64_t lost = g == diag::kSiteOrlando && m >= 12 && m < 15 ? 40 : 0;
      b.Groups.push_back({g, 180, lost, 180 - lost, 10, (180.0 - lost) * 60, 90});
    }
    r.Buckets.push_back(b);
  }
  auto episode = [&](const char* kind, int from, int to, const char* group) {
    diag::WatchEpisode e;
    e.Episode.Kind = kind;
    e.Episode.StartMonoMs = from * diag::kBucketMs;
    e.Episode.EndMonoMs = to * diag::kBucketMs;
    e.Episode.StartWallMs = r.StartWallMs + e.Episode.StartMonoMs;
    e.Episode.EndWallMs = r.StartWallMs + e.Episode.EndMonoMs;
    e.Episode.Open = false;
    e.Episode.Groups = {group};
    return e;
  };
  r.Episodes.push_back(episode(diag::kEpisodeLoss, 12, 15, diag::kSiteOrlando));
  r.Episodes.back().Diagnosis = *fakeReport(diag::kDegraded);
  r.Episodes.push_back(episode(diag::kEpisodeLatency, 22, 23, diag::kSiteMiami));
  r.Gaps.push_back({diag::kGapPause, 25 * diag::kBucketMs, 27 * diag::kBucketMs, r.StartWallMs + 25 * diag::kBucketMs,
                    r.StartWallMs + 27 * diag::kBucketMs});
  return w;
}

namespace {

std::string firstOrlandoAddress() {
  for (const diag::Target& t : diag::DatacenterTargets())
    if (t.Site == diag::kSiteOrlando) return t.IP;
  return "";
}

struct StagePrep {
  const char* name;
  void (*prepare)(State&);
  WatchShown (*watch)() = nullptr;  // a watch on screen instead of the run
  bool closing = false;             // the window was closed during it
};



const StagePrep kStages[] = {
    {"idle", [](State& s) { s.Reset(StageIdle); }},
    {"running",
     [](State& s) {
       s.Reset(StageRunning);
       s.OnProgress(1, 3, 0, diag::TextsIn(diag::CurrentLang())("step.1"), "");
       s.OnProgress(1, 3, 1, "", "1.1.1.1  loss 0.0%  latency 12.3ms");
       s.OnProgress(2, 5, 2, diag::TextsIn(diag::CurrentLang())("step.2"), "");
       s.OnProgress(2, 5, 3, "", firstOrlandoAddress() + "  ORLANDO  loss 2.0%  latency 141.7ms");
     }},
    {"done-ok",
     [](State& s) {
       s.Reset(StageDone);
       s.Finish(fakeReport(diag::kOk));
     }},
    {"done-degraded",
     [](State& s) {
       s.Reset(StageDone);
       s.Finish(fakeReport(diag::kDegraded));
     }},
    {"done-critical",
     [](State& s) {
       s.Reset(StageDone);
       s.Finish(fakeReport(diag::kCritical));
       s.SetSaved("C:\\Users\\Someone\\Desktop\\dorvantex-hopwise-PC-20260810-143000.txt",
                  "C:\\Users\\Someone\\Desktop\\dorvantex-hopwise-PC-20260810-143000.json", std::nullopt);
     }},
    {"done-save-failed",
     [](State& s) {
       s.Reset(StageDone);
       s.Finish(fakeReport(diag::kOk));
       s.SetSaved("", "", diag::Error("access is denied"));
     }},
    {"watching", [](State& s) { s.Reset(StageIdle); }, fakeWatch},
    {"watch-close", [](State& s) { s.Reset(StageIdle); }, fakeWatch, true},
};

const diag::Size kSizes[] = {{900, 680}, {720, 540}, {1600, 900}};
const char* const kLangs[] = {"en", "pt", "es"};

}  // namespace

int SelfTestLayout(const Image& logo, const Reporter& report) {
  struct RestoreLang {
    std::string lang = diag::CurrentLang();
    ~RestoreLang() { diag::SetLang(lang); }
  } restore;
  int failures = 0;
  auto tell = [&](const std::string& name, const Verdict& v) {
    if (!v.Passed) ++failures;
    if (report) report(name, v.Passed, v.Detail);
  };

  struct Trial {
    const char* lang;
    const StagePrep* stage;
    diag::Size size;
  };
  std::vector<Trial> trials;
  for (const char* lang : kLangs)
    for (const StagePrep& stage : kStages)
      for (const diag::Size& size : kSizes) trials.push_back({lang, &stage, size});

  // All trials share one child; a failed toolkit check ends it, and the
  // trials after that one go on in the next.
  layoutAtlas();  // built here once rather than in every child
  const std::vector<TrialOutcome> outcomes = runForkedTrials(
      static_cast<int>(trials.size()),
      [&](int i) {
        const Trial& t = trials[static_cast<std::size_t>(i)];
        diag::SetLang(t.lang);
        State state;
        t.stage->prepare(state);
        Callbacks cb;
        if (t.stage->watch) cb.Watch.Shown = t.stage->watch;
        auto ui = UI::New("linux", logo, state, std::move(cb));
        if (t.stage->closing) UIAccess::of(*ui).watch.closeAsked = true;
        const Verdict v = judgeLayout(layoutHere([&](Frame& f) { return ui->Layout(f); }, t.size), t.size);
        return (v.Passed ? "P" : "F") + v.Detail;
      },
      kTrialBound);
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const Trial& t = trials[i];
    const TrialOutcome& o = outcomes[i];
    Verdict v{false, o.Text};
    if (o.Ran && !o.Text.empty()) v = {o.Text[0] == 'P', o.Text.substr(1)};
    tell(diag::Sprintf("%s / %s / %dx%d", t.lang, t.stage->name, t.size.W, t.size.H), v);
  }

  diag::SetLang("en");
  const std::string en = Gt("btn.start");
  diag::SetLang("pt");
  const std::string pt = Gt("btn.start");
  tell("language switch changes the interface strings",
       en != pt ? Verdict{true, ""} : Verdict{false, diag::Sprintf("%q == %q", en, pt)});
  return failures;
}

}  // namespace ui
