#!/usr/bin/env python3
"""Cases of ov_link (cmake/OvsrvBuild.cmake): configures small projects.

Usage: ov_link_cases.py <source root> <cmake>

A project of two subsystems, "foundation" with a source and "market"
declared without any: links between them and to an imported library
configure; a name that is neither a library nor a declared subsystem (a
misspelt one) stops the configure, as the linking library or as a
dependency.
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = CMAKE = None


def configure(links):
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, "foundation"))
        os.makedirs(os.path.join(tree, "market"))
        with open(os.path.join(tree, "foundation", "clock.cpp"), "w") as out:
            out.write("int clockNow() { return 0; }\n")
        build = os.path.join(ROOT, "cmake", "OvsrvBuild.cmake")
        with open(os.path.join(tree, "CMakeLists.txt"), "w") as out:
            out.write("cmake_minimum_required(VERSION 3.25)\n"
                      "project(links LANGUAGES C CXX)\n"
                      f'include("{build}")\n'
                      "ov_subsystem(foundation foundation)\n"
                      "ov_subsystem(market market)\n" + links + "\n")
        return subprocess.run([CMAKE, "-S", tree, "-B", os.path.join(tree, "build")],
                              capture_output=True, text=True)


class OvLink(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("links between declared subsystems and to an imported library",
             "ov_link(foundation Threads::Threads)\nov_link(market foundation)\n"
             "ov_link(foundation market)", None),
            ("a misspelt dependency", "ov_link(foundation fundation)", "unknown library fundation"),
            ("a misspelt library", "ov_link(markte foundation)", "unknown library markte"),
        ]
        for what, links, error in cases:
            with self.subTest(what):
                result = configure(links)
                self.assertEqual(result.returncode != 0, error is not None,
                                 result.stdout + result.stderr)
                if error:
                    self.assertIn(error, result.stderr)


if __name__ == "__main__":
    ROOT, CMAKE = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
