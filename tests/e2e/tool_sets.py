"""The sets of probe programs the end-to-end lab can run the program with:

    today      the system's iputils ping and Debian's traceroute
    inetutils  GNU inetutils' ping and traceroute, the traceroute under that
               name as Debian's alternatives install it (unpacked with
               dpkg -x into the build folder, never installed)
    tracepath  iputils ping and tracepath, and no traceroute at all: a stock
               Ubuntu desktop
    debian13   Debian 13's iputils ping and traceroute, run inside the Debian
               13 root the portable check also uses (debian13_root.sh)

prepare() puts the real programs of a set into a folder under the names the
program looks for; the probe wrappers run them from there
(HOPWISE_E2E_TOOLS). What has to be fetched is cached in the build folder.
Root only, like the lab.
"""

import glob
import os
import shutil
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
SETS = ("today", "inetutils", "tracepath", "debian13")
TODAY = ("ping", "traceroute")
# The collection method each set's report names.
METHOD = {"today": "system ping/traceroute (linux)",
          "inetutils": "system inetutils ping/inetutils traceroute (linux)",
          "tracepath": "system ping/tracepath (linux)",
          "debian13": "system ping/traceroute (linux)"}


class ToolsError(Exception):
    pass


def _run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise ToolsError("%s: %s" % (" ".join(cmd), (r.stderr or r.stdout).strip()[-2000:]))
    return r.stdout


def _inetutils(build_dir):
    """The unpacked inetutils-ping and inetutils-traceroute packages (they
    conflict with iputils-ping and take over traceroute's alternative)."""
    tree = os.path.join(build_dir, "probe-tools", "inetutils")
    if os.path.exists(tree + ".ok"):
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    debs = tempfile.mkdtemp(prefix="hopwise-inetutils-")
    try:
        os.chmod(debs, 0o755)
        packages = ["apt-get", "download", "-q", "inetutils-ping", "inetutils-traceroute"]
        if subprocess.run(packages, cwd=debs, capture_output=True).returncode != 0:
            # A fresh machine may not have the package lists yet.
            _run(["apt-get", "update", "-qq"])
            _run(packages, cwd=debs)
        for deb in sorted(glob.glob(os.path.join(debs, "*.deb"))):
            _run(["dpkg", "-x", deb, tree])
    finally:
        shutil.rmtree(debs, ignore_errors=True)
    for prog in ("bin/ping", "usr/bin/inetutils-traceroute"):
        if not os.access(os.path.join(tree, prog), os.X_OK):
            raise ToolsError("inetutils: %s is missing from the unpacked packages" % prog)
    open(tree + ".ok", "w").close()
    return tree


def prepare(name, build_dir, folder):
    """Returns the probe names of set `name` and the folder of its real
    programs (None for the system's own)."""
    if name == "today":
        return TODAY, None
    build_dir = os.path.abspath(build_dir)  # the links and scripts below must work from anywhere
    os.makedirs(folder)
    if name == "inetutils":
        tree = _inetutils(build_dir)
        os.symlink(os.path.join(tree, "bin", "ping"), os.path.join(folder, "ping"))
        os.symlink(os.path.join(tree, "usr", "bin", "inetutils-traceroute"), os.path.join(folder, "traceroute"))
        return TODAY, folder
    if name == "tracepath":
        for prog in ("ping", "tracepath"):
            if not os.access("/usr/bin/" + prog, os.X_OK):
                raise ToolsError("/usr/bin/%s is missing (scripts/setup.sh installs it)" % prog)
            os.symlink("/usr/bin/" + prog, os.path.join(folder, prog))
        return ("ping", "tracepath"), folder
    if name == "debian13":
        root = _run(["bash", os.path.join(here, "debian13_root.sh"), "probes",
                     os.path.join(build_dir, "portable-root")]).strip()
        for prog, inside in (("ping", "/usr/bin/ping"), ("traceroute", "/usr/sbin/traceroute")):
            script = os.path.join(folder, prog)
            with open(script, "w") as f:
                f.write('#!/bin/sh\nexec /usr/sbin/chroot "%s" %s "$@"\n' % (root, inside))
            os.chmod(script, 0o755)
        return TODAY, folder
    raise ToolsError("unknown set of probe programs %r (known: %s)" % (name, ", ".join(SETS)))
