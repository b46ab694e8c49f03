#!/usr/bin/env python3
"""Cases of tools/check-layers.py, each on a small tree of its own.

Usage: check_layers_cases.py <source root>   (the tree that holds tools/)

Each case writes a few files into a tree of the code folders (a root
CMakeLists.txt with one ov_subsystem line each, a few headers) and runs the
check on it: an include of a folder above the including file's must fail,
whatever form names it (quotes, angle brackets, a path through ".."); so
must a link up the order in a build file or a test folder's link list, a
folder the check does not know, sources outside the code folders, another
folder's sources compiled into a library, and a class whose members are
defined outside its header's folder.
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None  # path of check-layers.py, from the command line
ROOT = None

FOLDERS = ["foundation", "platform", "net", "storage", "market", "exchange", "trading", "sim",
           "views", "app", "web", "launcher"]
HEADERS = ["app/app.h", "trading/ring.h", "market/market.h", "sim/sim_bet.h", "storage/store.h",
           "views/ladder.h", "platform/files.h", "foundation/clock.h"]

# (file, include or build line, offends)
CASES = [
    ("sim/simulator.cpp", '#include "market/market.h"', False),
    ("sim/simulator.cpp", '#include "sim/sim_bet.h"', False),
    ("sim/simulator.cpp", '#include "sim_bet.h"', False),
    ("sim/simulator.cpp", "#include <string>", False),
    ("sim/simulator.cpp", "#include <gtest/gtest.h>", False),
    ("web/main/ovsrv_main.cpp", '#include "app/app.h"', False),
    ("storage/store.cpp", '#include "platform/files.h"', False),
    ("launcher/menu.cpp", '#include "foundation/clock.h"', False),
    ("sim/simulator.cpp", '#include "app/app.h"', True),
    ("exchange/betfair_ng.cpp", '#include "trading/ring.h"', True),
    ("net/socket.cpp", '#include "storage/store.h"', True),
    # One row, and only storage may include platform.
    ("net/socket.cpp", '#include "platform/files.h"', True),
    ("launcher/menu.cpp", '#include "market/market.h"', True),
    ("market/market.h", '  #  include "views/ladder.h"', True),
    # The same headers named in the other forms the compiler accepts.
    ("sim/simulator.cpp", "#include <app/app.h>", True),
    ("exchange/betfair_ng.cpp", "#include <trading/ring.h>", True),
    ("sim/simulator.cpp", '#include "../app/app.h"', True),
    ("sim/simulator.cpp", '#include "sim/../app/app.h"', True),
    ("exchange/tables/table.cpp", '#include "../../trading/ring.h"', True),
    ("sim/simulator.cpp", '#include "./../app/app.h"', True),
    # Links between the libraries, in the build files.
    ("CMakeLists.txt", "ov_link(app        foundation net trading sim views)", False),
    ("CMakeLists.txt", "ov_link(trading foundation market exchange app)", True),
    ("CMakeLists.txt", "ov_link(exchange foundation\n         views)", True),
    ("CMakeLists.txt", "# ov_link(exchange views) in a comment", False),
    ("launcher/CMakeLists.txt", "target_link_libraries(launcher PUBLIC foundation Poco::Net)", False),
    ("launcher/CMakeLists.txt", "target_link_libraries(launcher PUBLIC market)", True),
    ("sim/CMakeLists.txt", "target_link_libraries(sim PRIVATE app)", True),
    ("cmake/extra.cmake", "ov_link(market views)", True),
    # A test folder's extra libraries: its layer and those below.
    ("tests/sim/tests.cmake", "set(OV_TEST_LIBS_sim trading)", False),
    ("tests/sim/tests.cmake", "set(OV_TEST_LIBS_sim app)", True),
    ("tests/exchange/tests.cmake", "set(OV_TEST_LIBS_exchange market\n    views)", True),
    # The code folders, as the build files name them.
    ("CMakeLists.txt", "ov_subsystem(views views trading)", True),
    ("CMakeLists.txt", "ov_subsystem(exchange exchange exchange/tables)", False),
    ("CMakeLists.txt", "ov_subsystem(risk risk)", True),
]

# Trees of several files: (what, {file: text}, the file named first, or None
# when the tree passes).
TREES = [
    ("sources in a folder no build line names", {"risk/limits.cpp": "int limit;\n"},
     "risk/limits.cpp"),
    ("a folder of headers only, unnamed", {"risk/limits.h": "#pragma once\n"}, "risk/limits.h"),
    ("a build tree beside the code", {"cmake-build-debug/CMakeCache.txt": "",
                                      "cmake-build-debug/CMakeFiles/id.cpp": "int main();\n"},
     None),
    ("a test, a benchmark, a tool", {"tests/sim/sim_test.cpp": '#include "app/app.h"\n',
                                     "bench/sim_bench.cpp": "", "tools/x.c": ""}, None),
    ("a lower class's member defined higher",
     {"market/bet.h": "#pragma once\nclass pelkThing {\n    void go();\n};\n",
      "trading/thing.cpp": '#include "market/bet.h"\n\nvoid pelkThing::go() {}\n'},
     "trading/thing.cpp"),
    ("a higher class's member defined lower",
     {"trading/tool.h": "#pragma once\nstruct ovTool\n    : ovBase {\n    int x();\n};\n",
      "market/tool.cpp": "int\novTool::x()\n{\n    return 0;\n}\n"}, "market/tool.cpp"),
    ("members defined beside their class, a lower class's static read",
     {"market/bet.h": "#pragma once\nclass pelkThing {\n    static int now();\n};\n",
      "market/bet.cpp": "int pelkThing::now() { return 0; }\n",
      "trading/thing.cpp": "int gNow = pelkThing::now();\nvoid f()\n{\n"
                           "    pelkThing::now();\n}\n"}, None),
    ("a source file's own class named as a lower header's",
     {"market/item.h": "#pragma once\nstruct Item {\n    int x();\n};\n",
      "trading/list.cpp": "namespace {\nstruct Item {\n    void f();\n};\n\n"
                          "void Item::f() {}\n}  // namespace\n"}, None),
    ("a member the split list allows",
     {"market/bet_tools.h": "#pragma once\nclass pelkBetTools {\n    bool isActive();\n};\n",
      "trading/stage.cpp": "bool pelkBetTools::isActive() { return true; }\n"}, None),
]


def make_tree(tree):
    for folder in FOLDERS:
        os.makedirs(os.path.join(tree, folder))
    # The headers the cases name exist, as in the real tree.
    for header in HEADERS:
        write(tree, header, "#pragma once\n")
    write(tree, "CMakeLists.txt", "".join(f"ov_subsystem({folder} {folder})\n"
                                          for folder in FOLDERS))


def write(tree, where, text):
    """Writes the file; a build file that exists gets the text added."""
    path = os.path.join(tree, where)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    build = where.endswith(("CMakeLists.txt", ".cmake"))
    with open(path, "a" if build else "w") as out:
        out.write(text + "\n" if build else text)


def run_check(tree):
    return subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_each_include_and_link(self):
        for where, line, offends in CASES:
            with self.subTest(file=where, line=line), tempfile.TemporaryDirectory() as tree:
                make_tree(tree)
                write(tree, where, line + "\n")
                result = run_check(tree)
                self.assertEqual(result.returncode, 1 if offends else 0,
                                 result.stdout + result.stderr)
                if offends:
                    self.assertIn(f"{where}:", result.stdout)

    def test_trees(self):
        for what, files, offender in TREES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tree:
                make_tree(tree)
                for where, text in files.items():
                    write(tree, where, text)
                result = run_check(tree)
                self.assertEqual(result.returncode, 1 if offender else 0,
                                 result.stdout + result.stderr)
                if offender:
                    self.assertTrue(result.stdout.startswith(f"{offender}:"), result.stdout)

    def test_a_tree_without_subsystems_fails(self):
        with tempfile.TemporaryDirectory() as tree:
            make_tree(tree)
            os.remove(os.path.join(tree, "CMakeLists.txt"))
            self.assertEqual(run_check(tree).returncode, 1)

    def test_source_tree_passes(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv[1])
    CHECK = os.path.join(ROOT, "tools", "check-layers.py")
    unittest.main(argv=sys.argv[:1], verbosity=1)
