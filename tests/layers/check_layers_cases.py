#!/usr/bin/env python3
"""Cases of tools/check-layers.py, each on a small tree of its own.

Usage: check_layers_cases.py <source root>   (the tree that holds tools/)

Each case writes one file with one include into an empty tree of the code
folders and runs the check on it: an include of a folder above the
including file's must fail, whatever form names it (quotes, angle brackets,
a path through ".."); a link from a library to one above it in a build file
fails it too.
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None  # path of check-layers.py, from the command line

FOLDERS = ["foundation", "platform", "net", "storage", "market", "exchange", "trading", "sim",
           "views", "app", "web", "launcher"]

# (file, include line, offends)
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
    ("launcher/CMakeLists.txt", "target_link_libraries(launcher PUBLIC foundation Poco::Net)", False),
    ("launcher/CMakeLists.txt", "target_link_libraries(launcher PUBLIC market)", True),
    ("sim/CMakeLists.txt", "target_link_libraries(sim PRIVATE app)", True),
]


def run_check(tree):
    return subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_each_include_and_link(self):
        for where, line, offends in CASES:
            with self.subTest(file=where, include=line), tempfile.TemporaryDirectory() as tree:
                for folder in FOLDERS:
                    os.makedirs(os.path.join(tree, folder))
                # The headers the cases name exist, as in the real tree.
                for header in ["app/app.h", "trading/ring.h", "market/market.h", "sim/sim_bet.h",
                               "storage/store.h", "views/ladder.h", "platform/files.h",
                               "foundation/clock.h"]:
                    with open(os.path.join(tree, header), "w") as out:
                        out.write("#pragma once\n")
                path = os.path.join(tree, where)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as out:
                    out.write(line + "\n")
                result = run_check(tree)
                self.assertEqual(result.returncode, 1 if offends else 0,
                                 result.stdout + result.stderr)
                if offends:
                    self.assertIn(f"{where}:1:", result.stdout)

    def test_source_tree_passes(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv[1])
    CHECK = os.path.join(ROOT, "tools", "check-layers.py")
    unittest.main(argv=sys.argv[:1], verbosity=1)
