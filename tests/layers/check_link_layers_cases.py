#!/usr/bin/env python3
"""Cases of tools/check-link-layers.py on libraries of its own.

Usage: check_link_layers_cases.py <source root> <C compiler> <ar> <nm>

Two small libraries: "low" links nothing, "high" links low. A symbol low
needs and only high defines fails the check; what high needs of low, what
a library defines itself and what no library of the list defines (the C
library's) pass.
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = CC = AR = NM = None


def library(folder, name, source):
    """lib<name>.a of one C file."""
    c_file = os.path.join(folder, name + ".c")
    with open(c_file, "w") as out:
        out.write(source)
    obj = os.path.join(folder, name + ".o")
    subprocess.run([CC, "-c", c_file, "-o", obj], check=True)
    archive = os.path.join(folder, "lib" + name + ".a")
    subprocess.run([AR, "rcs", archive, obj], check=True)
    return archive


def check(low_source, high_source):
    with tempfile.TemporaryDirectory() as folder:
        low = library(folder, "low", low_source)
        high = library(folder, "high", high_source)
        listing = os.path.join(folder, "libraries.txt")
        with open(listing, "w") as out:
            out.write(f"low|{low}|ov_options\nhigh|{high}|ov_options;low;Threads::Threads\n")
        return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check-link-layers.py"),
                               listing, "--nm", NM], capture_output=True, text=True)


class CheckLinkLayers(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("low calls up", "int high(void);\nint low(void) { return high(); }\n",
             "int high(void) { return 1; }\n", "low: high"),
            ("high calls down, both call the C library",
             "#include <string.h>\nint low(const char* s) { return (int)strlen(s); }\n",
             "#include <string.h>\nint low(const char*);\n"
             "int high(void) { return low(\"x\") + (int)strlen(\"y\"); }\n", None),
        ]
        for what, low, high, offence in cases:
            with self.subTest(what):
                result = check(low, high)
                self.assertEqual(result.returncode, 1 if offence else 0,
                                 result.stdout + result.stderr)
                if offence:
                    self.assertTrue(result.stdout.startswith(offence), result.stdout)


if __name__ == "__main__":
    ROOT, CC, AR, NM = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=1)
