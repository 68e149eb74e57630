// The sentences screen readers are told.
#include "ui/spoken.h"

#include "report/watch_render.h"

#include "report/paths.h"
#include "text/i18n.h"
#include "text/strings.h"
#include "ui/i18n.h"
#include "ui/paths_view.h"

namespace ui {

namespace {

std::string hopStateWords(HopState s, const std::string& lang) {
  static constexpr const char* kKeys[] = {"paths.clean", "paths.limited", "paths.lossy", "paths.silent"};
  return GtIn(lang, kKeys[static_cast<int>(s)]);
}

std::string pathName(const diag::Path& p) { return p.Label.empty() ? p.Target : p.Label; }

}  // namespace

std::string cardSpeech(const diag::Conclusion& c, const std::string& lang) {
  const diag::TextsIn engine(lang);
  std::string confidence;
  if (!c.Confidence.empty())
    confidence = engine("assess.conf", engine("conf." + c.Confidence), c.ConfidenceReason);
  // The format ends each part with its own full stop.
  while (!confidence.empty() && confidence.back() == '.') confidence.pop_back();
  return GtfIn(lang, "say.card",
               {diag::toFmtArg(engine("level." + c.Level)), diag::toFmtArg(c.Title), diag::toFmtArg(c.Measured),
                diag::toFmtArg(confidence), diag::toFmtArg(engine("assess.action")), diag::toFmtArg(c.Action)});
}

std::string pathSpeech(const diag::Path& p, const std::string& lang) {
  if (!p.Error.empty())
    return pathName(p) + ": " + GtfIn(lang, "paths.failed", {diag::toFmtArg(p.Error)});
  const auto hops = static_cast<int64_t>(p.Hops.size());
  std::string out =
      p.Culprit ? GtfIn(lang, "say.path.loss",
                        {diag::toFmtArg(pathName(p)), diag::toFmtArg(hops), diag::toFmtArg(p.Culprit->Hop),
                         diag::toFmtArg(p.Culprit->Previous.empty() ? GtIn(lang, "paths.origin") : p.Culprit->Previous),
                         diag::toFmtArg(p.Culprit->IP)})
                : GtfIn(lang, "say.path", {diag::toFmtArg(pathName(p)), diag::toFmtArg(hops)});
  out += '.';
  // Every hop, with the state its marker shows; a run of silent hops is
  // one marker and one sentence.
  for (const PathNode& node : pathNodes(p)) {
    if (node.K == PathNode::Kind::Origin) continue;
    out += ' ';
    if (node.K == PathNode::Kind::Run) {
      out += GtfIn(lang, "paths.run", {diag::toFmtArg(node.First), diag::toFmtArg(node.Last)});
    } else {
      const diag::Hop& h = *node.Hop;
      const std::string where = !h.IP.empty() ? h.IP : !h.RDNS.empty() ? h.RDNS : "*";
      out += GtfIn(lang, "say.hop",
                   {diag::toFmtArg(h.Index), diag::toFmtArg(where), diag::toFmtArg(hopStateWords(node.State, lang))});
    }
    out += '.';
  }
  return out;
}

std::string verdictSpeech(const diag::Report& r, const std::string& lang) {
  const diag::TextsIn engine(lang);
  std::string out = GtfIn(lang, "say.verdict",
                          {diag::toFmtArg(GtIn(lang, "state.title")), diag::toFmtArg(engine("state." + r.OverallState))});
  // The first two conclusions: what a customer needs before anything else.
  for (std::size_t i = 0; i < r.Conclusions.size() && i < 2; ++i) {
    const diag::Conclusion& c = r.Conclusions[i];
    out += ' ';
    out += GtfIn(lang, "say.finding",
                 {diag::toFmtArg(c.Title), diag::toFmtArg(diag::AsciiLower(engine("level." + c.Level)))});
  }
  return out;
}

std::string pathsScreenSpeech(const diag::Report& r, const std::string& lang) {
  return GtfIn(lang, "say.paths",
               {diag::toFmtArg(GtIn(lang, "paths.title")), diag::toFmtArg(static_cast<int64_t>(r.Paths.size()))});
}

std::string exportSpeech(const Snapshot& s, const std::string& lang) {
  if (!s.SaveErr.empty()) return GtfIn(lang, "save.failed", {diag::toFmtArg(s.SaveErr)});
  if (s.TxtPath.empty()) return "";
  std::string name = diag::FileNameOf(s.TxtPath);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.resize(name.size() - 4);
  return GtfIn(lang, s.PNGPath.empty() ? "say.saved.nopng" : "say.saved",
               {diag::toFmtArg(name), diag::toFmtArg(diag::FolderOf(s.TxtPath))});
}

std::string newEpisodeSpeech(const diag::Episode& e, const std::string& lang) {
  return GtfIn(lang, "say.watch.episode", {diag::toFmtArg(diag::WatchEpisodeItem(e, lang))});
}

}  // namespace ui
