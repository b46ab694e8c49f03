#!/usr/bin/env python3
"""Fails when a file of a code folder includes a header of a layer above its own,
or a build file links a library to one above it.

Usage: check-layers.py [source root]   (default: the folder above tools/)

Each code folder is one static library, and the libraries link in one
direction only: a folder may include its own headers and those of the
layers below it, never of a layer above. Prints each offending include as
"file:line: include (folder may not include folder)" and exits 1; exits 0,
printing nothing, when every include points down.
"""
import os
import re
import sys

# Lowest first. Folders on one row may include each other only as SIDEWAYS
# allows.
LAYERS = [
    ["foundation"],
    ["platform", "net", "storage"],
    ["market"],
    ["exchange"],
    ["trading"],
    ["sim"],
    ["views"],
    ["app"],
    ["web"],
]
# (includer, included) pairs allowed within one row.
SIDEWAYS = {("storage", "platform")}
# Folders beside the layers, and all they may include besides themselves.
BESIDE = {"launcher": {"foundation"}}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".mm")
# Every form the compiler accepts: quotes or angle brackets, and a path
# through "." or ".." (every library has the source root on its include
# path, so <app/app.h> and "../app/app.h" reach the same header).
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^">]+)[">]')

RANK = {folder: rank for rank, row in enumerate(LAYERS) for folder in row}
CODE_FOLDERS = set(RANK) | set(BESIDE)


def allowed(includer, included):
    if includer == included:
        return True
    if includer in BESIDE:
        return included in BESIDE[includer]
    if included not in RANK:
        return False  # a folder beside the layers serves none of them
    if RANK[included] < RANK[includer]:
        return True
    return (includer, included) in SIDEWAYS


def included_folder(root, includer_dir, quoted, header):
    """The top folder of the header an include names, as the compiler finds
    it: a quoted name beside the including file first, then from the root."""
    if quoted:
        beside = os.path.normpath(os.path.join(includer_dir, header))
        if os.path.isfile(os.path.join(root, beside)):
            return beside.split(os.sep)[0]
    return os.path.normpath(header).split(os.sep)[0]


def offences(root, folder):
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    where = os.path.relpath(path, root)
                    included = included_folder(root, os.path.dirname(where), match.group(1) == '"',
                                               match.group(2))
                    if included not in CODE_FOLDERS or allowed(folder, included):
                        continue
                    yield (f"{where}:{number}: {line.strip()} "
                               f"({folder} may not include {included})")


# A link between libraries in a build file: ov_link(name deps...) or
# target_link_libraries(name [PUBLIC|PRIVATE|INTERFACE] deps...).
LINK = re.compile(r"\b(ov_link|target_link_libraries)\s*\(([^)]*)\)")


def link_offences(root):
    build_files = ["CMakeLists.txt"] + [os.path.join(folder, "CMakeLists.txt")
                                        for folder in sorted(CODE_FOLDERS)]
    for where in build_files:
        path = os.path.join(root, where)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as build:
            text = build.read()
        for match in LINK.finditer(text):
            words = re.sub(r"#[^\n]*", "", match.group(2)).split()
            if not words or words[0] not in CODE_FOLDERS:
                continue
            number = text.count("\n", 0, match.start()) + 1
            for dep in words[1:]:
                if dep in CODE_FOLDERS and not allowed(words[0], dep):
                    yield (f"{where}:{number}: {match.group(1)}({words[0]} ... {dep}) "
                           f"({words[0]} may not link {dep})")


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir)
    found = 0
    for folder in sorted(CODE_FOLDERS):
        for offence in offences(root, folder):
            print(offence)
            found += 1
    for offence in link_offences(root):
        print(offence)
        found += 1
    if found:
        print(f"{found} include(s) or link(s) point up the layer order (tools/check-layers.py)",
              file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
