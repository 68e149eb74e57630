"""Where the test scripts find the shared code of other test folders.

The scripts live one folder below tests/ and take helpers from their
neighbours (tests/window: the X driver and the screen's colours;
tests/e2e: the network lab and the scenarios). Each finds this module by
its own path, with the same line, and then names the folders it uses:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
    import testdirs  # noqa: E402
    testdirs.use("window", "e2e")

so that a script runs the same under CTest and by hand, from any working
directory.
"""
import os
import sys

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def use(*folders):
    """Puts tests/FOLDER for each folder first on sys.path, the first named
    searched first; a folder already there is left where it is."""
    for folder in reversed(folders):
        path = os.path.join(TESTS, folder)
        if path not in sys.path:
            sys.path.insert(0, path)
