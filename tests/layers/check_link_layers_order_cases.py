#!/usr/bin/env python3
"""Cases of tools/check-link-layers.py: a link up the layer order, however
the build files spelled it.

Usage: check_link_layers_order_cases.py <source root> <C compiler> <ar> <nm>

The build resolves a link written through a variable (ov_link(exchange
${UP})) or a generator expression before it lists the libraries, so the
text check of the build files does not see it, and a symbol check that
trusts the declared links lets every call along it pass. The libraries
here are named as the code folders: "exchange" declares a link to "views"
and calls it, which must fail; "views" linking and calling "exchange"
passes.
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


def check(exchange_source, exchange_links, views_source, views_links):
    with tempfile.TemporaryDirectory() as folder:
        exchange = library(folder, "exchange", exchange_source)
        views = library(folder, "views", views_source)
        listing = os.path.join(folder, "libraries.txt")
        with open(listing, "w") as out:
            out.write(f"exchange|{exchange}|{exchange_links}\nviews|{views}|{views_links}\n")
        return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check-link-layers.py"),
                               listing, "--nm", NM], capture_output=True, text=True)


class CheckLinkLayersOrder(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("a lower library declares a link up and calls along it",
             "int shown(void);\nint sent(void) { return shown(); }\n", "ov_options;views",
             "int shown(void) { return 1; }\n", "ov_options", "exchange: "),
            ("a lower library declares a link up it does not use",
             "int sent(void) { return 1; }\n", "views",
             "int shown(void) { return 1; }\n", "", "exchange: "),
            ("the higher library links and calls the lower",
             "int sent(void) { return 1; }\n", "ov_options",
             "int sent(void);\nint shown(void) { return sent(); }\n", "ov_options;exchange", None),
        ]
        for what, exchange, exchange_links, views, views_links, offence in cases:
            with self.subTest(what):
                result = check(exchange, exchange_links, views, views_links)
                self.assertEqual(result.returncode, 1 if offence else 0,
                                 result.stdout + result.stderr)
                if offence:
                    self.assertTrue(result.stdout.startswith(offence), result.stdout)


if __name__ == "__main__":
    ROOT, CC, AR, NM = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=1)
