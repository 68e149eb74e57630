// Not a test: the time and peak memory of `-report` on the largest files a
// report can be (64 MiB) in each shape, accepted or refused. Each file is
// made here, written to a scratch folder and read by the built program in
// a child process; the figures are the child's own (wall clock, peak RSS
// from wait4). The goal: peak memory a small multiple of the file's size,
// below 200 MB for any file, and never an abort.
//
//   build/tests/hopwise_report_read_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "report/json.h"
#include "report/report.h"
#include "report/report_read.h"

namespace {

diag::Report base() {
  diag::Report r;
  r.Version = diag::kReportVersion;
  r.Language = "en";
  r.Machine = "bench";
  r.System = "linux/amd64";
  r.StartUTC = "2026-08-10 17:30:00 UTC";
  r.StartLocal = "2026-08-10 14:30:00";
  r.LocalZone = "-03";
  r.Method = "system ping/traceroute (linux)";
  r.Control = diag::List<diag::Result>::Empty();
  r.Targets = diag::List<diag::Result>::Empty();
  r.Paths = diag::List<diag::Path>::Empty();
  r.Conclusions = diag::List<diag::Conclusion>::Empty();
  r.OverallState = "OK";
  return r;
}

diag::Result target(int i, std::size_t samples) {
  diag::Result res;
  res.target.IP = "198.18.10." + std::to_string(i);
  res.target.Site = "orlando";
  res.target.Label = "DORVANTEX Orlando - transit edge A";
  res.ping.IP = res.target.IP;
  res.ping.Sent = static_cast<int64_t>(samples);
  res.ping.Received = static_cast<int64_t>(samples);
  for (std::size_t k = 0; k < samples; ++k) res.ping.Samples.push_back({static_cast<int64_t>(k), -1, 12.5, 57, true});
  return res;
}

diag::Path path(int i, std::size_t hops, const std::string& rdns, std::size_t findings, bool distinctNotes) {
  diag::Path p;
  p.Target = "198.18.10." + std::to_string(i % 250);
  p.Label = "DORVANTEX Orlando - transit edge A";
  p.Site = "orlando";
  p.Hops = diag::List<diag::Hop>::Empty();
  p.Findings = diag::List<diag::Finding>::Empty();
  for (std::size_t h = 0; h < hops; ++h) {
    diag::Hop hop;
    hop.Index = static_cast<int64_t>(h + 1);
    hop.IP = "198.18.0." + std::to_string(h % 250);
    hop.RDNS = rdns;
    hop.HasData = true;
    p.Hops.push_back(hop);
  }
  for (std::size_t f = 0; f < findings; ++f) {
    p.Findings.push_back({4, "198.18.0.4", "REAL_LOSS",
                          distinctNotes ? "note " + std::to_string(i) + " " + std::to_string(f) : "loss to the end",
                          12.5});
  }
  p.ReachedDest = true;
  return p;
}

std::string encode(const diag::Report& r) {
  std::string json;
  if (diag::MaybeError e = diag::EncodeReportJSON(r, json)) {
    std::fprintf(stderr, "encode: %s\n", e->message.c_str());
    std::exit(1);
  }
  return json;
}

struct Shape {
  const char* name;
  std::function<std::string()> make;
};

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("hopwise-read-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Shape shapes[] = {
      {"samples: 7 targets x 70,000", [] {
         diag::Report r = base();
         for (int i = 0; i < 7; ++i) r.Targets.push_back(target(i, 70000));
         return encode(r);
       }},
      {"hops: 240 paths x 255, 800-byte names", [] {
         diag::Report r = base();
         for (int i = 0; i < 240; ++i) r.Paths.push_back(path(i, 255, std::string(800, 'x'), 0, false));
         return encode(r);
       }},
      {"texts: 60 names of 512 Ki C1 controls", [] {
         diag::Report r = base();
         std::string c1;
         for (int i = 0; i < 512 * 1024; ++i) c1 += "\xC2\x9B";
         r.Paths.push_back(path(0, 60, c1, 0, false));
         return encode(r);
       }},
      {"findings: 256 paths x 1024, distinct notes", [] {
         diag::Report r = base();
         for (int i = 0; i < 256; ++i) r.Paths.push_back(path(i, 1, "", 1024, true));
         return encode(r);
       }},
      {"refused: an unknown key holding 64 MiB", [] {
         std::string json = encode(base());
         std::string junk = ", \"later\": [";
         while (json.size() + junk.size() < diag::kMaxReportBytes - 16) junk += "1,";
         junk += "1]";
         json.insert(json.rfind('}'), junk);
         return json;
       }},
      {"refused: one text of 64 MiB", [] {
         diag::Report r = base();
         r.Customer = std::string(diag::kMaxReportBytes - 4096, 'c');
         return encode(r);
       }},
      {"refused: one target too many, 64 MiB", [] {
         diag::Report r = base();
         for (std::size_t i = 0; i <= diag::kReportLimits.Targets; ++i) r.Targets.push_back(target(static_cast<int>(i), 6000));
         std::string json = encode(r);
         if (json.size() > diag::kMaxReportBytes) json.resize(diag::kMaxReportBytes);  // refused at the limit first
         return json;
       }},
  };
  std::printf("%-46s %10s %8s %10s %7s %s\n", "shape", "file MB", "time s", "peak MB", "ratio", "exit");
  for (const Shape& s : shapes) {
    const std::string file = (dir / "r.json").string();
    {
      const std::string json = s.make();
      std::ofstream(file, std::ios::binary) << json;
    }
    const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(HOPWISE_BINARY, HOPWISE_BINARY, "-lang", "en", "-report", file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = static_cast<double>(ru.ru_maxrss) / 1024.0;
    std::printf("%-46s %10.1f %8.2f %10.1f %7.2f %d\n", s.name, mb, secs, peak, peak / mb,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
