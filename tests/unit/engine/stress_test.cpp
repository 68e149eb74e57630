// Stress: many diagnoses over the fake probes, one after another on a worker
// as the program runs them, while another thread keeps switching the language
// and a third keeps taking snapshots of the run state that the diagnoses feed
// and renders the last finished report, as the window does. Every report must
// come out complete, with the same measurements, in the one language its run
// started in, progress lines included, and every snapshot must be coherent. Meant to run under ThreadSanitizer as well as in the plain build.
// (One worker, because the program never runs two diagnoses at once; two at
// once make glibc's tzset look racy to ThreadSanitizer, whose view misses
// glibc's internal lock.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/run.h"
#include "fakes/fake_probes.h"
#include "report/json.h"
#include "report/render.h"
#include "text/i18n.h"
#include "ui/state.h"

namespace {

using hopwise_test::FakeProbes;
using hopwise_test::replyLines;
using hopwise_test::traceLines;

constexpr int kWorkers = 1;
constexpr int kRunsPerWorker = 10;

std::string labName(const std::string& ip) {
  if (ip.rfind("198.18.7.", 0) == 0) return "hop" + ip.substr(9) + ".lab";
  return "";
}

std::vector<diag::Target> control() { return {{"198.18.0.1", "control", "C1", "", false}}; }
std::vector<diag::Target> datacenter() {
  return {{"198.18.10.1", "orlando", "DC1", "tgt.orl.edge_a", true},
          {"198.18.10.5", "miami", "DC5", "tgt.mia.edge", true}};
}

// Every language's version of a text, to accept whichever was current.
std::set<std::string> inAnyLanguage(const std::string& key, const std::vector<diag::FmtArg>& args = {}) {
  std::set<std::string> out;
  for (const std::string& lang : diag::LangCodes()) {
    const std::string text = diag::lookupIn(diag::Tables(), lang, key);
    out.insert(args.empty() ? text : diag::FormatArgs(text, args));
  }
  return out;
}

// What does not depend on the language or the clock; equal for every run.
std::string measurements(const diag::Report& r) {
  std::ostringstream o;
  for (const auto* list : {&r.Control, &r.Targets}) {
    for (const diag::Result& res : *list) {
      o << res.target.IP << ' ' << res.ping.Sent << ' ' << res.ping.Received << ' '
        << res.ping.LossPct << ' ' << res.ping.AvgMs << ' ' << res.ping.Samples.size() << ' '
        << res.ping.TTLs.size() << ';';
    }
  }
  for (const diag::Path& p : r.Paths) {
    o << '|' << p.Target << ' ' << p.Error << ' ' << p.ReachedDest << ' ' << p.LossAtDest << ' '
      << p.Culprit.has_value();
    for (const diag::Hop& h : p.Hops)
      o << " [" << h.Index << ' ' << h.IP << ' ' << h.RDNS << ' ' << h.HasData << ' ' << h.LossPct << ']';
    for (const diag::Finding& f : p.Findings) o << " {" << f.Hop << ' ' << f.Type << '}';
  }
  o << '|' << r.OverallState;
  for (const diag::Conclusion& c : r.Conclusions) o << ' ' << c.Level << '/' << c.Confidence;
  return o.str();
}

struct WorkerLog {
  std::vector<std::shared_ptr<const diag::Report>> reports;
  std::vector<std::string> faults;  // progress protocol violations seen by the worker
  // Per run: the progress calls' phase, heading and line, to be held
  // against the language the run recorded.
  std::vector<std::vector<std::tuple<int, std::string, std::string>>> progress;
};

// The texts a run in `lang` may have written where the conclusions' reasons go.
std::set<std::string> reasonsIn(const std::string& lang) {
  std::set<std::string> out;
  const diag::TextsIn t(lang);
  for (const std::string& key : diag::Keys()) {
    if (key.size() > 5 && key.compare(key.size() - 5, 5, ".conf") == 0) out.insert(t(key));
  }
  return out;
}

TEST(Stress, DiagnosesWhileTheLanguageSwitchesAndSnapshotsAreTaken) {
  FakeProbes fakes;
  diag::SetLang("en");
  diag::ProbeEnv env;  // nothing hangs: the program's limits, the lab's names
  env.reverseLookup = labName;
  fakes.ping("default", replyLines(6, 12.3, 57));
  fakes.trace("198.18.10.1", traceLines("198.18.10.1", {"198.18.7.1", "", "198.18.7.2", "198.18.10.1"}));
  fakes.trace("198.18.10.5",
              traceLines("198.18.10.5", {"198.18.7.1", "198.18.7.3", "198.18.7.3", "198.18.10.5"}));

  diag::Options opt;
  opt.Packets = 4;
  opt.HopPackets = 2;
  opt.MaxTTL = 6;
  opt.Parallel = 2;
  opt.Timeout = std::chrono::seconds(1);

  std::vector<ui::State> states(kWorkers);
  std::vector<WorkerLog> logs(kWorkers);
  std::atomic<int> workersLeft{kWorkers};

  const std::set<std::string> headings[3] = {inAnyLanguage("step.1"), inAnyLanguage("step.2"),
                                             inAnyLanguage("step.3")};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      const std::thread::id self = std::this_thread::get_id();
      for (int i = 0; i < kRunsPerWorker; ++i) {
        ui::State& st = states[static_cast<std::size_t>(w)];
        WorkerLog& log = logs[static_cast<std::size_t>(w)];
        st.Reset(ui::StageRunning);
        int lastPhase = 0, lastDone = 0;
        std::string phaseLabel;
        log.progress.emplace_back();
        auto fault = [&](const std::string& what) { log.faults.push_back(what); };
        diag::ProgressFn progress = [&](int phase, int total, int done, const std::string& label,
                                        const std::string& line) {
          if (std::this_thread::get_id() != self) fault("progress called on another thread");
          if (phase < lastPhase || phase > 3 || (phase == lastPhase && done < lastDone) || done > total)
            fault("progress went backwards or over its total");
          if (phase != lastPhase) {
            phaseLabel = label;
            if (!headings[phase - 1].count(label)) fault("unknown heading: " + label);
          } else if (label != phaseLabel) {
            fault("heading changed within a phase: " + phaseLabel + " -> " + label);
          }
          lastPhase = phase;
          lastDone = done;
          log.progress.back().emplace_back(phase, label, line);
          st.OnProgress(phase, total, done, label, line);
        };
        diag::Options mine = opt;  // shared read-only; each run names its own customer
        mine.Customer = "stress " + std::to_string(w) + "-" + std::to_string(i);
        auto report = diag::runWithTargets(mine, progress, control(), datacenter(), env);
        st.Finish(report);
        log.reports.push_back(std::move(report));
      }
      workersLeft.fetch_sub(1);
    });
  }

  std::thread switcher([&] {
    static const char* kLangs[] = {"en", "pt", "es"};
    for (unsigned n = 0; workersLeft.load() > 0; ++n) {
      diag::SetLang(kLangs[n % 3]);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });

  std::vector<std::string> snapshotFaults;
  long snapshots = 0, renders = 0;
  std::thread window([&] {
    for (bool last = false; !last;) {
      last = workersLeft.load() == 0;  // one more pass after the last report
      for (const ui::State& st : states) {
        const ui::Snapshot s = st.snapshot();
        ++snapshots;
        const float f = ui::Fraction(s);
        if (f < 0 || f > 1) snapshotFaults.push_back("fraction out of range");
        if (s.Lines.size() > ui::kLogCap) snapshotFaults.push_back("log over its cap");
        if (s.Done > s.Total) snapshotFaults.push_back("done over total");
        if (s.Stage == ui::StageDone && !s.Report) snapshotFaults.push_back("done without report");
        if (s.Stage == ui::StageRunning && s.Report) snapshotFaults.push_back("running with a report");
        if (s.Report && s.Report->Paths.size() != 2) snapshotFaults.push_back("partial report shown");
        if (s.Report) {
          // What "Export report" does with it, minus the files.
          std::string json;
          if (diag::EncodeReportJSON(*s.Report, json) || diag::RenderText(*s.Report).empty())
            snapshotFaults.push_back("finished report does not render");
          ++renders;
        }
      }
      std::this_thread::yield();
    }
  });

  for (std::thread& t : workers) t.join();
  switcher.join();
  window.join();
  diag::SetLang("en");

  EXPECT_TRUE(snapshotFaults.empty()) << snapshotFaults.front();
  EXPECT_GT(snapshots, 0);
  EXPECT_GT(renders, 0);

  std::string expected;
  for (int w = 0; w < kWorkers; ++w) {
    const WorkerLog& log = logs[static_cast<std::size_t>(w)];
    EXPECT_TRUE(log.faults.empty()) << "worker " << w << ": " << log.faults.front();
    ASSERT_EQ(log.reports.size(), static_cast<std::size_t>(kRunsPerWorker));
    EXPECT_EQ(states[static_cast<std::size_t>(w)].CurrentReport(), log.reports.back());
    for (std::size_t i = 0; i < log.reports.size(); ++i) {
      const diag::Report& r = *log.reports[i];
      SCOPED_TRACE("worker " + std::to_string(w) + " run " + std::to_string(i));
      EXPECT_EQ(r.Version, "1.2");
      EXPECT_EQ(r.Customer, "stress " + std::to_string(w) + "-" + std::to_string(i));
      EXPECT_TRUE(r.Language == "en" || r.Language == "pt" || r.Language == "es") << r.Language;
      // One language throughout, whatever the switcher did meanwhile.
      const diag::TextsIn t(r.Language);
      EXPECT_EQ(r.Method, t("method.unix", "ping", "traceroute", "linux"));
      for (const auto& [phase, label, line] : log.progress[i]) {
        EXPECT_EQ(label, t("step." + std::to_string(phase)));
        if (phase < 3 && !line.empty()) {
          EXPECT_NE(line.find(" " + t("inline.loss") + " "), std::string::npos) << line;
        }
      }
      const std::set<std::string> reasons = reasonsIn(r.Language);
      for (const diag::Conclusion& c : r.Conclusions) {
        EXPECT_TRUE(reasons.count(c.ConfidenceReason)) << c.ConfidenceReason;
      }
      for (const diag::Path& p : r.Paths) {
        for (const diag::Finding& f : p.Findings) {
          if (f.Type == "NO_ICMP_REPLY") EXPECT_EQ(f.Note, t("find.noicmp"));
        }
      }
      ASSERT_EQ(r.Control.size(), 1u);
      ASSERT_EQ(r.Targets.size(), 2u);
      ASSERT_EQ(r.Paths.size(), 2u);
      // 4 + 2 echo requests per target are too few to clear a group: every
      // target also gets its 10 confirmation pings.
      EXPECT_EQ(r.Control[0].ping.Sent, 4 + 2 + 10);
      EXPECT_EQ(r.Targets[1].ping.Sent, 4 + 2 + 10);
      EXPECT_EQ(r.Paths[0].Hops.size(), 4u);
      EXPECT_EQ(r.Paths[1].Hops.size(), 4u);
      EXPECT_EQ(r.Paths[1].Label, t("tgt.mia.edge"));
      EXPECT_FALSE(r.Conclusions.empty());
      for (const diag::Conclusion& c : r.Conclusions) EXPECT_FALSE(c.Title.empty());

      // Every run saw the same probe outputs, so only words may differ.
      const std::string m = measurements(r);
      if (expected.empty()) expected = m;
      EXPECT_EQ(m, expected);

      std::string json;
      EXPECT_FALSE(diag::EncodeReportJSON(r, json).has_value());
      EXPECT_FALSE(diag::RenderText(r).empty());
    }
  }
  // The figures themselves: every hop answered every request.
  EXPECT_NE(expected.find("[1 198.18.7.1 hop1.lab 1 0]"), std::string::npos) << expected;
  // A router listed twice shows its figures at both hops.
  EXPECT_NE(expected.find("[2 198.18.7.3 hop3.lab 1 0] [3 198.18.7.3 hop3.lab 1 0]"), std::string::npos)
      << expected;
}

}  // namespace
