#!/usr/bin/env python3
"""Checks the verdicts of one lab scenario in the report's JSON form.

usage: check_lab.py SCENARIO REPORT.json   (SCENARIO: clean, ratelimit, loss)

The addresses are those of the network lab (tests/e2e/lab.py) as
lab_test.py uses it: the control stand-in behind ctl, one Orlando and one
Miami stand-in, each three hops away (gw, isp, the stand-in).

The thresholds leave room for chance: the loss scenario drops half the echo
requests at random, so it only asks for "some loss" where loss is expected
and for exactly zero where the lab loses nothing.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("e2e")
import lab  # noqa: E402

GW, ISP = lab.GW, lab.ISP
CONTROL = lab.CONTROL_STANDINS[0]
T1, T2 = lab.ORLANDO_STANDINS[0], lab.MIAMI_STANDINS[0]
# The stand-ins' names, which the lab's hosts file gets besides its own.
HOSTS = {CONTROL: "ctl1.lab", T1: "orl1.lab", T2: "mia1.lab"}
NAMES = {**lab.NAMES, **HOSTS}

problems = []


def expect(cond, what):
    if not cond:
        problems.append(what)


def path_to(report, target):
    for p in report["paths"] or []:
        if p["target"] == target:
            return p
    problems.append(f"no path to {target}")
    return None


def types_at(path, ip):
    return [f["type"] for f in (path["findings"] or []) if f["ip"] == ip]


def all_types(path):
    return [f["type"] for f in (path["findings"] or [])]


def check_shape(report):
    expect(report["version"] == "1.2", "version")
    expect(report["system"].startswith("linux/"), "system")
    expect(report["start_utc"].endswith(" UTC"), "start_utc")
    expect([r["ip"] for r in report["control_targets"]] == [CONTROL], "control targets")
    expect([r["ip"] for r in report["targets"]] == [T1, T2], "targets")
    for p in report["paths"] or []:
        expect("error" not in p, f"path {p['target']} failed: {p.get('error')}")
        hops = [h["ip"] for h in p["hops"] or []]
        # The route is fixed: gw, isp, then the target.
        expect(hops == [GW, ISP, p["target"]], f"hops of {p['target']}: {hops}")
        for h in p["hops"] or []:
            expect(h["has_data"], f"hop {h['ip']} not measured")
            expect(h.get("rdns") == NAMES.get(h["ip"]), f"rdns of {h['ip']}: {h.get('rdns')}")
        expect(p["reached_destination"], f"{p['target']} not reached")


def check_clean(report):
    for r in report["control_targets"] + report["targets"]:
        expect(r["ping"]["loss_pct"] == 0, f"loss towards {r['ip']}")
        expect(r["ping"]["ttls"], f"no TTL from {r['ip']}")
    for target in (T1, T2):
        p = path_to(report, target)
        if p:
            bad = [t for t in all_types(p) if t in ("REAL_LOSS", "ICMP_RATELIMIT", "NO_ICMP_REPLY")]
            expect(not bad, f"findings on the clean path to {target}: {bad}")
            expect(p["suspect_segment"] is None, f"suspect segment on {target}")
    expect(report["overall_state"] == "OK", f"overall state {report['overall_state']}")


def check_ratelimit(report):
    for r in report["targets"]:
        expect(r["ping"]["loss_pct"] == 0, f"loss towards {r['ip']}")
    for target in (T1, T2):
        p = path_to(report, target)
        if not p:
            continue
        isp = [h for h in p["hops"] or [] if h["ip"] == ISP]
        expect(isp and isp[0]["loss_pct"] >= 20, f"isp shows no limited replies on {target}")
        expect(types_at(p, ISP)[:1] == ["ICMP_RATELIMIT"], f"isp findings on {target}: {types_at(p, ISP)}")
        expect("REAL_LOSS" not in all_types(p), f"REAL_LOSS on {target}: {all_types(p)}")
        expect(p["suspect_segment"] is None, f"suspect segment on {target}")
    expect(report["overall_state"] == "OK", f"overall state {report['overall_state']}")


def check_loss(report):
    t1 = [r for r in report["targets"] if r["ip"] == T1]
    expect(t1 and t1[0]["ping"]["loss_pct"] >= 1, "no loss measured towards t1")
    t2 = [r for r in report["targets"] if r["ip"] == T2]
    expect(t2 and t2[0]["ping"]["loss_pct"] == 0, "loss towards t2")
    p = path_to(report, T1)
    if p:
        expect(types_at(p, T1)[:1] == ["REAL_LOSS"], f"t1 findings: {types_at(p, T1)}")
        for ip in (GW, ISP):
            expect("REAL_LOSS" not in types_at(p, ip), f"REAL_LOSS at {ip}")
        seg = p["suspect_segment"]
        expect(seg is not None, "no suspect segment towards t1")
        if seg:
            expect(seg["ip"] == T1 and seg["previous_hop"] == ISP, f"suspect segment {seg}")
            expect(seg["segment"] == f"{ISP} -> {T1}", f"segment text {seg['segment']}")
        expect(p["loss_at_destination"] >= 1, "no loss at the destination")
    p = path_to(report, T2)
    if p:
        expect(p["suspect_segment"] is None, "suspect segment on the clean path to t2")
        expect("REAL_LOSS" not in all_types(p), "REAL_LOSS on the clean path to t2")
    expect(report["overall_state"] == "CRITICAL", f"overall state {report['overall_state']}")
    expect(any(c["level"] == "CRITICAL" and T1 in c["title"] for c in report["conclusions"] or []),
           "no conclusion about the path to t1")


def verdicts(scenario, report):
    """The problems found in one scenario's report (none: it passed)."""
    problems.clear()
    check_shape(report)
    {"clean": check_clean, "ratelimit": check_ratelimit, "loss": check_loss}[scenario](report)
    return list(problems)


def main():
    scenario, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    found = verdicts(scenario, report)
    if found:
        print(f"FAIL {scenario}:", *found, sep="\n  ")
        return 1
    print(f"ok   {scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
