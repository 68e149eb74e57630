// The watch's summary text. Episodes are told in time order; the groups by
// the names a customer knows (the public services, the site's name, the
// router), and the line's outages as the line's.
#include "report/watch_render.h"

#include <ctime>

#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

const std::string kSeparator(78, '=');

std::string localTime(int64_t wallMs, const char* form) {
  const std::time_t secs = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, form, &tm);
  return buf;
}

std::string groupName(const std::string& group, const TextsIn& t) {
  if (group == kGroupControl) return t("grp.control");
  if (group == kGroupGateway) return t("watch.who.gateway");
  return AsciiUpper(group);
}

std::string groupsOf(const Episode& e, const TextsIn& t) {
  std::string out;
  for (std::size_t i = 0; i < e.Groups.size(); ++i) {
    if (i) out += ", ";
    out += groupName(e.Groups[i], t);
  }
  return out;
}

// Whether an episode is the line's: dark everywhere, or loss or slowness
// that reached the public services and every site at once.
bool linesOwn(const Episode& e) {
  if (e.Kind == kEpisodeLine) return true;
  bool control = false;
  int sites = 0;
  for (const std::string& g : e.Groups) {
    if (g == kGroupControl) control = true;
    else if (g != kGroupGateway) ++sites;
  }
  return control && sites >= 2;
}

std::string who(const Episode& e, const TextsIn& t) {
  if (linesOwn(e)) return t("watch.who.line");
  return t("watch.who.only", groupsOf(e, t));
}

int64_t lengthMs(const Episode& e) { return e.EndMonoMs - e.StartMonoMs; }

}  // namespace

std::string WatchGroupsText(const Episode& e, const std::string& lang) { return groupsOf(e, TextsIn(lang)); }

std::string WatchDuration(int64_t ms, const std::string& lang) {
  const TextsIn t(lang);
  const int64_t s = (ms + 500) / 1000;
  if (s < 60) return t("watch.dur.s", std::max<int64_t>(s, 1));
  if (s < 3600) return t("watch.dur.min", (s + 30) / 60);
  const int64_t min = (s + 30) / 60;
  return t("watch.dur.h", min / 60, min % 60);
}

std::string WatchEpisodeItem(const Episode& e, const std::string& lang) {
  const TextsIn t(lang);
  return t("watch.head.item", localTime(e.StartWallMs, "%H:%M"), WatchDuration(lengthMs(e), lang), who(e, t));
}

std::string WatchHeadline(const WatchReport& w) {
  const TextsIn t(w.Language);
  std::string out = t("watch.head.since", localTime(w.StartWallMs, "%H:%M"));
  if (w.Episodes.empty()) return out + " " + t("watch.head.none");
  std::string items;
  for (std::size_t i = 0; i < w.Episodes.size(); ++i) {
    const Episode& e = w.Episodes[i].Episode;
    if (i) items += "; ";
    items += WatchEpisodeItem(e, w.Language);
  }
  const int64_t n = static_cast<int64_t>(w.Episodes.size());
  return out + " " + (n == 1 ? t("watch.head.one", items) : t("watch.head.many", n, items));
}

std::string RenderWatchText(const WatchReport& w) {
  const TextsIn t(w.Language);
  std::string out;
  out += Sprintf("%s\n  %s\n  hopwise-client v%s\n%s\n\n", kSeparator, t("watch.title", "DORVANTEX"), kProgramVersion,
                 kSeparator);
  const char* field = "  %-24s: %s\n";
  if (!w.Customer.empty()) out += Sprintf(field, t("rep.f.client"), w.Customer);
  out += Sprintf(field, t("rep.f.machine"), w.Machine);
  out += Sprintf("  %-24s: %s (%s)\n", t("rep.f.start_loc"), w.StartLocal, w.LocalZone);
  out += Sprintf(field, t("rep.f.start_utc"), w.StartUTC);
  out += "\n  " + t("watch.since", localTime(w.StartWallMs, "%Y-%m-%d %H:%M"), WatchDuration(w.DurationMs, w.Language)) +
         "\n  " + WatchHeadline(w) + "\n\n";

  bool line = false, site = false;
  for (const WatchEpisode& we : w.Episodes) {
    const Episode& e = we.Episode;
    const std::string when = localTime(e.StartWallMs, "%H:%M:%S");
    const std::string length = WatchDuration(lengthMs(e), w.Language);
    std::string text;
    if (e.Kind == kEpisodeLine) {
      text = t("watch.ep.line", when, length);
    } else if (e.Kind == kEpisodeLoss) {
      text = t("watch.ep.loss", when, length, groupsOf(e, t), e.WorstLossPct);
    } else {
      text = t("watch.ep.lat", when, length, groupsOf(e, t), e.WorstMs);
    }
    out += "  - " + text + "\n";
    if (we.Diagnosis && !we.Diagnosis->Conclusions.empty()) {
      out += "    " + t("watch.ep.diag", we.Diagnosis->Conclusions[0].Title) + "\n";
    } else {
      out += "    " + t("watch.ep.nodiag") + "\n";
    }
    (linesOwn(e) ? line : site) = true;
  }
  if (!w.Gaps.empty()) {
    out += "\n  " + t("watch.gaps") + "\n";
    for (const WatchGap& g : w.Gaps) {
      out += "  - " + t("watch.gap." + g.Kind, localTime(g.StartWallMs, "%H:%M:%S"),
                        localTime(g.EndWallMs, "%H:%M:%S")) + "\n";
    }
  }
  out += "\n";
  if (line) out += "  " + t("watch.todo.line") + "\n";
  if (site) out += "  " + t("watch.todo.site", "DORVANTEX") + "\n";
  if (!line && !site) out += "  " + t("watch.todo.none") + "\n";
  return out;
}

}  // namespace diag
