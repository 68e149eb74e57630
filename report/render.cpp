// The human-readable .txt document of a report: banner, identity block, the
// control targets, the datacenter targets, the traced paths, the assessment
// and how to send it. Fixed words are looked up at rendering time; texts the
// report already carries stay in the language of the run that made them.
#include "report/render.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/codes.h"
#include "report/trace_end.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"
#include "text/utf8.h"
#include "text/visible.h"

namespace diag {
namespace {

const std::string kSeparator(78, '=');
const std::string kRule(74, '-');

// The nine block capitals of the banner, five rows each, every glyph drawn
// with its own letter only.
using Glyph = std::array<const char*, 5>;
constexpr std::array<Glyph, 9> kGlyphs = {{
    {"DDD ", "D  D", "D  D", "D  D", "DDD "},
    {" OO ", "O  O", "O  O", "O  O", " OO "},
    {"RRR ", "R  R", "RRR ", "R R ", "R  R"},
    {"V   V", "V   V", "V   V", " V V ", "  V  "},
    {"  A  ", " A A ", "AAAAA", "A   A", "A   A"},
    {"N   N", "NN  N", "N N N", "N  NN", "N   N"},
    {"TTTTT", "  T  ", "  T  ", "  T  ", "  T  "},
    {"EEEE", "E   ", "EEE ", "E   ", "EEEE"},
    {"X   X", " X X ", "  X  ", " X X ", "X   X"},
}};

// An empty line, then the five rows: two spaces of margin, glyphs two spaces
// apart, no trailing blanks.
std::string buildBanner() {
  std::string out = "\n";
  for (std::size_t row = 0; row < 5; ++row) {
    std::string line = "  ";
    for (std::size_t g = 0; g < kGlyphs.size(); ++g) {
      if (g > 0) line += "  ";
      line += kGlyphs[g][row];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

const std::string& banner() {
  static const std::string text = buildBanner();
  return text;
}

// "12.5%", "23.4ms", or "-" for a figure that was not measured.
std::string figure(bool known, double value, const char* unit) {
  return known ? Sprintf("%.1f%s", value, unit) : std::string("-");
}

// The marker of one hop: real loss wins over everything; between a latency
// step and a rate limit the finding listed first wins.
std::string hopMarker(const Path& p, const Hop& hop, const TextsIn& t) {
  std::string marker;
  for (const Finding& f : p.Findings) {
    if (f.Hop != hop.Index) continue;
    if (f.Type == kRealLoss) {
      marker = t("mark.realloss");
    } else if (f.Type == kLatencyStep && marker.empty()) {
      marker = t("mark.latstep", f.Value);
    } else if (f.Type == kIcmpRateLimit && marker.empty()) {
      marker = t("mark.ratelim");
    }
  }
  return marker;
}

// For a ping that sent nothing but says why: the reason, in place of the
// three figures. Empty otherwise (then "-" stands for what was not measured).
std::string unmeasuredCause(const Ping& p, const TextsIn& t) {
  if (p.Measured() || p.Error.empty()) return {};
  return t("rep.unmeasured", Visible(p.Error));
}

// Unicode white space as a word separator: the ASCII blanks, NEL, NBSP and the
// space separators of the Z category. Returns the length of the white-space
// character at s[i], or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  switch (b(0)) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
      return 1;
    case 0xC2:
      return (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
    case 0xE1:
      return (b(1) == 0x9A && b(2) == 0x80) ? 3 : 0;  // U+1680
    case 0xE2:
      if (b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 ||
                           b(2) == 0xAF))
        return 3;  // U+2000..200A, U+2028, U+2029, U+202F
      return (b(1) == 0x81 && b(2) == 0x9F) ? 3 : 0;  // U+205F
    case 0xE3:
      return (b(1) == 0x80 && b(2) == 0x80) ? 3 : 0;  // U+3000
    default:
      return 0;
  }
}

}  // namespace

std::string wrap(std::string_view text, std::size_t width, std::string_view indent) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t n = spaceAt(text, i)) {
      i += n;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && spaceAt(text, i) == 0) ++i;
    words.push_back(text.substr(start, i - start));
  }
  if (words.empty()) return "";

  std::string out;
  std::string line(indent);
  bool hasWord = false;
  for (std::string_view w : words) {
    if (hasWord && line.size() + 1 + w.size() > width) {
      out += line;
      out += '\n';
      line.assign(indent);
      hasWord = false;
    }
    if (hasWord) line += ' ';
    line += w;
    hasWord = true;
  }
  out += line;
  return out;
}

std::string RenderText(const Report& r) {
  // One language throughout: the report's own.
  const TextsIn t(r.Language);
  std::string out;
  out.reserve(8192);

  // Head.
  out += Sprintf("%s", banner());
  out += Sprintf("%s\n", kSeparator);
  out += Sprintf("  %s\n", t("rep.title", "DORVANTEX"));
  out += Sprintf("  %s\n", t("rep.subtitle", "DORVANTEX"));
  out += Sprintf("  hopwise-client v%s\n", kProgramVersion);
  out += Sprintf("%s\n\n", kSeparator);

  // Identity block.
  const char* field = "  %-24s: %s\n";
  if (!r.Customer.empty()) out += Sprintf(field, t("rep.f.client"), Visible(r.Customer));
  out += Sprintf(field, t("rep.f.machine"), Visible(r.Machine));
  out += Sprintf(field, t("rep.f.system"), Visible(r.System));
  out += Sprintf("  %-24s: %s (%s)\n", t("rep.f.start_loc"), Visible(r.StartLocal), Visible(r.LocalZone));
  out += Sprintf(field, t("rep.f.start_utc"), Visible(r.StartUTC));
  out += Sprintf("  %-24s: %.1f s\n", t("rep.f.duration"), r.DurationS);
  out += Sprintf("  %-24s: %s\n\n", t("rep.f.method"), Visible(r.Method));

  // Section 1: the control targets.
  out += Sprintf("%s\n  %s\n%s\n\n", kSeparator, t("sec.1"), kSeparator);
  const char* controlRow = "  %-16s %-24s %8s %10s %10s\n";
  out += Sprintf(controlRow, t("col.address"), t("col.ref"), t("col.loss"), t("col.lat"),
                 t("col.jitter"));
  for (const Result& res : r.Control) {
    if (const std::string cause = unmeasuredCause(res.ping, t); !cause.empty()) {
      out += Sprintf("  %-16s %-24s %s\n", Visible(res.target.IP), Visible(res.Name(t.Lang())), cause);
      continue;
    }
    const bool replied = res.ping.Received > 0;
    out += Sprintf(controlRow, Visible(res.target.IP), Visible(res.Name(t.Lang())),
                   figure(res.ping.Measured(), res.ping.LossPct, "%"),
                   figure(replied, res.ping.AvgMs, "ms"), figure(replied, res.ping.JitterMs, "ms"));
  }

  // Section 2: the datacenter targets.
  out += Sprintf("\n%s\n  %s\n%s\n\n", kSeparator, t("sec.2"), kSeparator);
  const char* targetRow = "  %-16s %-8s %-28s %8s %10s %10s\n";
  out += Sprintf(targetRow, t("col.address"), t("col.site"), t("col.desc"), t("col.loss"),
                 t("col.lat"), t("col.jitter"));
  for (const Result& res : r.Targets) {
    if (const std::string cause = unmeasuredCause(res.ping, t); !cause.empty()) {
      out += Sprintf("  %-16s %-8s %-28s %s\n", Visible(res.target.IP), Visible(AsciiUpper(res.target.Site)),
                     Visible(res.Name(t.Lang())),
                     cause);
      continue;
    }
    const bool replied = res.ping.Received > 0;
    out += Sprintf(targetRow, Visible(res.target.IP), Visible(AsciiUpper(res.target.Site)), Visible(res.Name(t.Lang())),
                   figure(res.ping.Measured(), res.ping.LossPct, "%"),
                   figure(replied, res.ping.AvgMs, "ms"), figure(replied, res.ping.JitterMs, "ms"));
    if (res.ping.TTLUnstable) {
      out += Sprintf("  %-16s %s\n", "", t("note.ttl", res.ping.TTLs.vec()));
    }
  }

  // Section 3: the traced paths.
  out += Sprintf("\n%s\n  %s\n%s\n", kSeparator, t("sec.3"), kSeparator);
  for (const Path& p : r.Paths) {
    out += Sprintf("\n  %s\n", t("path.to", Visible(p.Target), Visible(p.Label)));
    if (!p.Error.empty()) {
      out += Sprintf("    %s\n", t("path.failed", Visible(p.Error)));
      continue;
    }
    out += Sprintf("    %-4s %-16s %-30s %8s %10s\n", t("col.hop"), t("col.address"),
                   t("col.name"), t("col.loss"), t("col.lat"));
    for (const Hop& hop : p.Hops) {
      out += Sprintf("    %-4d %-16s %-30s %8s %10s%s\n", hop.Index,
                     hop.IP.empty() ? std::string("*") : Visible(hop.IP), Visible(FirstChars(hop.RDNS, 30)),
                     figure(hop.HasData, hop.LossPct, "%"), figure(hop.HasData, hop.AvgMs, "ms"),
                     hopMarker(p, hop, t));
    }
    // The last measured hop stands for the destination in the figures, but
    // a trace that did not reach its target says so instead of calling the
    // path clean.
    const std::string end = Visible(TraceEndSentence(p, t.Lang()));
    if (p.Culprit) {
      out += Sprintf("\n    %s\n",
                     t("path.suspect", Visible(p.Culprit->Segment), p.Culprit->LossPct, p.Culprit->Hop));
    }
    if (!end.empty()) {
      // A long loop sentence goes on under its first word, past the ">> ".
      std::string said = wrap(end, 78, "       ");
      said.replace(0, 7, "    >> ");
      out += Sprintf("%s%s\n", p.Culprit ? "" : "\n", said);
    } else if (!p.Culprit && p.ReachedDest) {
      out += Sprintf("\n    %s\n", t("path.clean"));
    }
  }

  // Section 4: the assessment.
  out += Sprintf("\n%s\n  %s\n%s\n\n", kSeparator, t("sec.4"), kSeparator);
  out += Sprintf("  %s\n\n", t("assess.state", Visible(t("state." + r.OverallState))));
  const std::string body(7, ' ');
  int64_t number = 0;
  for (const Conclusion& c : r.Conclusions) {
    ++number;
    out += Sprintf("  %s\n", kRule);
    out += Sprintf("  %d. [%s] %s\n\n", number, Visible(t("level." + c.Level)), Visible(c.Title));
    out += Sprintf("     %s\n%s\n\n", t("assess.measured"), wrap(Visible(c.Measured, Breaks::Kept), 78, body));
    out += Sprintf("     %s\n%s\n\n", t("assess.means"), wrap(Visible(c.Means, Breaks::Kept), 78, body));
    out += Sprintf("     %s\n%s\n\n", t("assess.action"), wrap(Visible(c.Action, Breaks::Kept), 78, body));
    out += Sprintf("%s\n\n", wrap(t("assess.conf", Visible(t("conf." + c.Confidence)),
                                    Visible(c.ConfidenceReason, Breaks::Kept)),
                                  78, "     "));
  }

  // Closing section.
  out += Sprintf("%s\n  %s\n%s\n\n", kSeparator, t("sec.send"), kSeparator);
  out += Sprintf("  %s\n", t("send.plain", "DORVANTEX"));
  out += Sprintf("%s\n\n", wrap(t("send.again"), 78, "  "));
  out += Sprintf("%s\n", wrap(t("send.note"), 78, "  "));
  return out;
}

}  // namespace diag
