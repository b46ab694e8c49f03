#!/usr/bin/env python3
"""Cases of tools/check-format.sh on small trees of its own.

Usage: check_format_cases.py <source root>

A build tree of any name (an IDE's cmake-build-debug/, with CMake's
generated sources) is never checked, in a git checkout or out of one; a
misformatted file of the tree fails the check, tracked or new.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = None
GOOD = "int main() { return 0; }\n"
BAD = "int   main( ){return 0;}\n"


def write(tree, where, text):
    path = os.path.join(tree, where)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def run_check(tree, git, files):
    write(tree, ".clang-format", open(os.path.join(ROOT, ".clang-format")).read())
    for where, text in files.items():
        write(tree, where, text)
    if git:
        subprocess.run(["git", "init", "-q", tree], check=True)
        subprocess.run(["git", "-C", tree, "add", "-f", "app/main.cpp"], check=True)
    return subprocess.run([os.path.join(ROOT, "tools", "check-format.sh"), tree],
                          capture_output=True, text=True)


class CheckFormat(unittest.TestCase):
    def test_cases(self):
        build_tree = {"cmake-build-debug/CMakeCache.txt": "",
                      "cmake-build-debug/CMakeFiles/3.25/CompilerIdCXX/CMakeCXXCompilerId.cpp": BAD}
        cases = [
            ("a build tree in a checkout", True, {"app/main.cpp": GOOD, **build_tree}, None),
            ("a build tree out of a checkout", False, {"app/main.cpp": GOOD, **build_tree}, None),
            ("a tracked file", True, {"app/main.cpp": BAD}, "app/main.cpp"),
            ("a new file", True, {"app/main.cpp": GOOD, "app/new.cpp": BAD}, "app/new.cpp"),
            ("a file out of a checkout", False, {"app/main.cpp": BAD, **build_tree},
             "app/main.cpp"),
        ]
        for what, git, files, offender in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tree:
                result = run_check(tree, git, files)
                self.assertEqual(result.returncode, 1 if offender else 0,
                                 result.stdout + result.stderr)
                if offender:
                    self.assertIn(f"  {offender}\n", result.stdout)


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv[1])
    if not shutil.which(os.environ.get("CLANG_FORMAT", "clang-format-14")):
        print("clang-format-14 not found")
        sys.exit(1)
    unittest.main(argv=sys.argv[:1], verbosity=1)
