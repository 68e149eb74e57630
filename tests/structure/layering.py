#!/usr/bin/env python3
"""Checks that every source file includes only its own folder and the folders
below it (docs/architecture.md), so the layers stay as the build links them:
a header-only include from a higher layer would otherwise go unnoticed."""

import pathlib
import re
import sys
import tempfile

LAYERS = ["text", "report", "probe", "engine", "ui", "a11y", "backend", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def violations(root):
    found = []
    for rank, folder in enumerate(LAYERS):
        # Every file below the folder: a sub-folder (a11y/atk/) is part of
        # its layer and bound by the same rule.
        for path in sorted((root / folder).rglob("*")):
            if not path.is_file() or path.suffix not in (".h", ".cpp", ".in"):
                continue
            for target in INCLUDE.findall(path.read_text(errors="replace")):
                if target in LAYERS and LAYERS.index(target) > rank:
                    found.append("%s includes %s/" % (path.relative_to(root), target))
    return found


def catches_planted_include():
    """The check itself: an upward include planted one folder down (where
    the module's a11y/atk/ lives) must be found, or a PASS means nothing."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for folder in LAYERS:
            (root / folder).mkdir()
        (root / "a11y" / "atk").mkdir()
        (root / "a11y" / "atk" / "planted.cpp").write_text('#include "backend/log_line.h"\n')
        (root / "a11y" / "fine.cpp").write_text('#include "ui/state.h"\n')
        return violations(root) == ["a11y/atk/planted.cpp includes backend/"]


def main():
    if not catches_planted_include():
        print("FAIL: the check misses an upward include in a sub-folder")
        return 1
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    missing = [f for f in LAYERS if not (root / f).is_dir()]
    if missing:
        print("FAIL: missing folders: %s" % ", ".join(missing))
        return 1
    bad = violations(root)
    for line in bad:
        print("FAIL: " + line)
    if not bad:
        print("PASS: every include points down the layers %s" % " <- ".join(LAYERS))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
