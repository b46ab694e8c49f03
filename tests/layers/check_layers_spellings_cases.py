#!/usr/bin/env python3
"""Cases of tools/check-layers.py for the other spellings CMake accepts.

Usage: check_layers_spellings_cases.py <source root>

CMake's command names are case-blind (its own and a function's, so
OV_LINK(...) runs ov_link), and a list variable grows by list(APPEND ...)
as well as by set(...): a link up the order written either way links all
the same, so the check must refuse it too.
"""
import os
import sys
import tempfile
import unittest

import check_layers_cases as layers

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


    # Known gap, left out of the run: a test folder's link list written
    # through a variable names no folder in the text, and the symbol check
    # sees only the libraries, not the test programs. Closing it means
    # checking the test programs' resolved links as the libraries' are.
    @unittest.skip("a test link list spelt through a variable is not seen yet")
    def test_test_link_through_a_variable(self):
        with tempfile.TemporaryDirectory() as tree:
            layers.make_tree(tree)
            layers.write(tree, "tests/sim/tests.cmake",
                         "set(OV_UP app)\nset(OV_TEST_LIBS_sim ${OV_UP})\n")
            self.assertEqual(layers.run_check(tree).returncode, 1)


if __name__ == "__main__":
    root = os.path.abspath(sys.argv[1])
    layers.CHECK = os.path.join(root, "tools", "check-layers.py")
    layers.ROOT = root
    unittest.main(argv=sys.argv[:1], verbosity=1)
