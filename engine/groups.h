// The verdicts on the target groups: the control group and each datacenter
// site, judged on every echo result their targets gave during the run, and
// the groups that more echo requests could still settle.
#pragma once

#include <string>
#include <vector>

#include "engine/evidence.h"
#include "report/report.h"

namespace diag {

enum class ControlKind {
  None,        // no control target measured
  Bad,         // this machine's line loses packets
  Ok,          // the line is clean, as far as the counts show
  OneService,  // one public service loses on its own; the line is clean
  Undecided,   // too few replies to tell
};

// Why the control group is undecided.
enum class ControlDoubt {
  TooFew,            // its counts show neither loss nor a clean line
  LikeDatacenters,   // clean, but the datacenter echoes lose a share it cannot be told apart from
  NotOnDatacenters,  // loss, but the datacenter echoes, sent through the same line, surely lose less
};

struct ControlVerdict {
  ControlKind Kind = ControlKind::None;
  ControlDoubt Doubt = ControlDoubt::TooFew;   // when Undecided
  LossOutcome Clean = LossOutcome::Undecided;  // the bound behind Ok and OneService
  int Odd = -1;           // index in Control of the service set aside, or -1
  LossCount Rest;         // the control targets without the one set aside, pooled
  LossCount Challenger;   // the datacenter echoes behind a doubt other than TooFew
};

enum class SitesKind {
  None,       // no datacenter target measured
  One,        // one site loses, more than the other site and the control group
  Unclear,    // one site loses, but the rest cannot be cleared
  Both,       // every site loses
  Ok,         // no site loses, as far as the counts show
  Undecided,  // too few replies to tell
};

struct SiteCount {
  std::string Site;
  LossCount Count;
  LossOutcome Outcome = LossOutcome::Undecided;
};

struct SitesVerdict {
  SitesKind Kind = SitesKind::None;
  std::vector<SiteCount> Sites;  // by name, in byte order
  int Named = -1;                // index in Sites of the site with loss (One, Unclear)
  LossOutcome Clean = LossOutcome::Undecided;  // the weaker site's bound (Ok)
  bool High = false;             // One at HIGH confidence: the control group was cleared
};

struct GroupVerdicts {
  ControlVerdict Control;
  SitesVerdict Sites;
  bool ControlUnsettled = false;           // more control echoes could decide it
  std::vector<std::string> UnsettledSites;  // sites that more echoes could decide
};

// Whether every measured control and datacenter target knows its echo
// results. Only then can the groups be weighed; a record built by hand has
// figures only.
bool CountsKnown(const Report& report);

// Judges the groups of a report whose target series hold every echo result
// of their addresses (see PoolByAddress) and whose paths are classified.
GroupVerdicts JudgeGroups(const Report& report);

}  // namespace diag
