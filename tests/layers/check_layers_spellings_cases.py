#!/usr/bin/env python3
"""Cases of tools/check-layers.py for the other spellings CMake accepts.

Usage: check_layers_spellings_cases.py <source root> <cmake> <nm>

CMake's command names are case-blind (its own and a function's, so
OV_LINK(...) runs ov_link), and a list variable grows by list(APPEND ...)
as well as by set(...): a link up the order written either way links all
the same, so the check must refuse it too. A link list (a test
folder's or a library's) written through a variable or a generator
expression is read as the build resolves it: tools/check-link-layers.py
refuses it there.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import check_layers_cases as layers

CMAKE = NM = None  # from the command line

# (file, build line, offends)
CASES = [
    ("tests/sim/tests.cmake", "list(APPEND OV_TEST_LIBS_sim app)", True),
    ("tests/sim/tests.cmake", "list(PREPEND OV_TEST_LIBS_sim\n     views)", True),
    ("tests/sim/tests.cmake", "list(APPEND OV_TEST_LIBS_sim trading)", False),
    ("tests/sim/tests.cmake", "list(APPEND OV_TEST_PROPERTIES_sim app)", False),
    ("tests/sim/tests.cmake", "SET(OV_TEST_LIBS_sim app)", True),
    ("CMakeLists.txt", "OV_LINK(exchange views)", True),
    ("CMakeLists.txt", "Ov_Link(app foundation views)", False),
    ("sim/CMakeLists.txt", "Target_Link_Libraries(sim PRIVATE app)", True),
    ("CMakeLists.txt", "OV_SUBSYSTEM(views views trading)", True),
    ("CMakeLists.txt", "OV_SUBSYSTEM(risk risk)", True),
]


# A link list spelt through a variable or a generator expression names no
# folder in its text: the build resolves it, for a test program and for a
# library. (build file, its text, the offence printed first or None)
BUILD_CASES = [
    ("tests/sim/tests.cmake", "set(OV_UP app)\nset(OV_TEST_LIBS_sim ${OV_UP})",
     "sim_tests: links app"),
    ("tests/sim/tests.cmake", "set(OV_TEST_LIBS_sim $<$<BOOL:1>:app>)", "sim_tests: links app"),
    ("tests/sim/tests.cmake", "set(OV_DOWN trading)\nset(OV_TEST_LIBS_sim ${OV_DOWN})", None),
    ("links.cmake", "target_link_libraries(trading PUBLIC $<$<BOOL:1>:app>)",
     "trading: links app"),
]
BUILD_FILES = ["tests/sim/tests.cmake", "links.cmake"]
LIBRARIES = ["foundation", "trading", "sim", "app"]


def make_test_project(tree):
    """A project of the real build files (cmake/OvsrvBuild.cmake,
    tests/CMakeLists.txt and tests/layers/tests.cmake): four libraries of
    one source each, linked down the order, and the tests of sim."""
    for name in LIBRARIES:
        layers.write(tree, f"{name}/{name}.cpp", f"int {name}Symbol() {{ return 0; }}\n")
    links = {"trading": "foundation", "sim": "foundation trading",
             "app": "foundation trading sim"}
    layers.write(tree, "CMakeLists.txt",
                 "cmake_minimum_required(VERSION 3.25)\n"
                 "project(links LANGUAGES C CXX)\n"
                 f'include("{layers.ROOT}/cmake/OvsrvBuild.cmake")\n'
                 "enable_testing()\n"
                 + "".join(f"ov_subsystem({name} {name})\n" for name in LIBRARIES)
                 + "".join(f"ov_link({name} {deps})\n" for name, deps in links.items())
                 # The server program the test programs wait on.
                 + "add_custom_target(ovsrv)\ninclude(links.cmake)\nadd_subdirectory(tests)")
    for where in ("tests/CMakeLists.txt", "tests/layers/tests.cmake"):
        os.makedirs(os.path.dirname(os.path.join(tree, where)), exist_ok=True)
        shutil.copy(os.path.join(layers.ROOT, where), os.path.join(tree, where))
    layers.write(tree, "tests/support/support.cpp", "")
    layers.write(tree, "tests/sim/sim_test.cpp", "")


def check_build(tree, where, line):
    """Configures the project with `line` as build file `where` (the others
    empty), builds its libraries and runs the symbol check on the build's
    listings."""
    for name in BUILD_FILES:
        with open(os.path.join(tree, name), "w") as out:
            out.write(line + "\n" if name == where else "")
    build = os.path.join(tree, "build")
    for step in (["-S", tree, "-B", build, "-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON"],
                 ["--build", build, "--target", *LIBRARIES]):
        result = subprocess.run([CMAKE, *step], capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError(result.stdout + result.stderr)
    listings = os.path.join(build, "layers")
    check = os.path.join(layers.ROOT, "tools", "check-link-layers.py")
    return subprocess.run([sys.executable, check, os.path.join(listings, "libraries.txt"),
                           "--nm", NM, "--programs", os.path.join(listings, "test_programs.txt")],
                          capture_output=True, text=True)


class CheckLayersSpellings(unittest.TestCase):
    def test_each_spelling(self):
        for where, line, offends in CASES:
            with self.subTest(file=where, line=line), tempfile.TemporaryDirectory() as tree:
                layers.make_tree(tree)
                layers.write(tree, where, line + "\n")
                result = layers.run_check(tree)
                self.assertEqual(result.returncode, 1 if offends else 0,
                                 result.stdout + result.stderr)
                if offends:
                    self.assertIn(f"{where}:", result.stdout)


    def test_test_link_through_a_variable(self):
        """The build's own files configure a small project; the symbol check
        holds its test program's and libraries' links, as resolved, to the
        order."""
        with tempfile.TemporaryDirectory() as tree:
            make_test_project(tree)
            for where, line, offence in BUILD_CASES:
                with self.subTest(file=where, line=line):
                    result = check_build(tree, where, line)
                    self.assertEqual(result.returncode, 1 if offence else 0,
                                     result.stdout + result.stderr)
                    if offence:
                        self.assertTrue(result.stdout.startswith(offence), result.stdout)


if __name__ == "__main__":
    root = os.path.abspath(sys.argv[1])
    layers.CHECK = os.path.join(root, "tools", "check-layers.py")
    layers.ROOT = root
    CMAKE, NM = sys.argv[2:4]
    unittest.main(argv=sys.argv[:1], verbosity=1)
