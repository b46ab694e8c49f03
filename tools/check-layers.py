#!/usr/bin/env python3
"""Fails when the code folders break the layer order.

Usage: check-layers.py [source root]   (default: the folder above tools/)

Each code folder is one static library (an ov_subsystem line of the build
files), and the libraries link in one direction only: a folder may include
its own headers and those of the layers below it, never of a layer above.
The check fails closed: the code folders are read from the build files, and
a folder the order below does not name, or a folder with sources that no
build line names, fails it. It also fails on
  - an include or a link (ov_link, target_link_libraries) up the order;
  - an ov_subsystem line that compiles another folder's sources into a
    library;
  - a test folder's extra libraries (OV_TEST_LIBS_<folder> in
    tests/<folder>/tests.cmake) above the folder's own layer;
  - a member of a class defined in another folder than the class's header
    (a lower file could call up behind a legal include).
Prints each offence as "file:line: what (why)" and exits 1; exits 0,
printing nothing, when the tree keeps the order.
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
# Top folders that hold sources but are no library: each is checked by its
# own rules (tests mirror the tree, benchmarks and fuzz targets link the
# library their name starts with).
NOT_CODE = {"tests", "bench", "fuzz", "tools", "cmake"}

# Test folders' extra libraries above their own layer, by (folder, library).
TEST_LINKS_ALLOWED = {
    # The launcher's tests start the local test exchange through
    # tests/net/test_exchange.h, whose helpers the client's library holds.
    ("launcher", "exchange"),
}

# Members defined in another folder than their class's header, by class.
SPLIT_ALLOWED = {
    # The instruction's data lives with the data model; the engine defines
    # the members it keeps on the class, each tool's work being free
    # functions of its own file.
    "pelkBetTools": {
        "cancelBet", "easyCancelBet", "isActive", "placeBet", "processAPIResult",
        "processNextStage", "setStopLoss", "updateBet",
    },
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".mm")
# Every form the compiler accepts: quotes or angle brackets, and a path
# through "." or ".." (every library has the source root on its include
# path, so <app/app.h> and "../app/app.h" reach the same header).
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^">]+)[">]')

RANK = {folder: rank for rank, row in enumerate(LAYERS) for folder in row}
KNOWN_FOLDERS = set(RANK) | set(BESIDE)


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


def build_tree(path):
    """A CMake build folder (an IDE's, an out-of-tree one): never checked."""
    return os.path.isfile(os.path.join(path, "CMakeCache.txt"))


def skipped(root, directory, name):
    return name.startswith(".") or name == "node_modules" or build_tree(
        os.path.join(root, directory, name))


def walk(root, top):
    """(relative path, name) of every file under `top`, build trees left out."""
    for directory, dirs, files in os.walk(os.path.join(root, top)):
        relative = os.path.relpath(directory, root)
        dirs[:] = sorted(d for d in dirs if not skipped(root, relative, d))
        for name in sorted(files):
            yield os.path.normpath(os.path.join(relative, name)), name


def read(root, where):
    with open(os.path.join(root, where), encoding="utf-8", errors="replace") as source:
        return source.read()


def line_of(text, at):
    return text.count("\n", 0, at) + 1


def build_files(root):
    """Every CMakeLists.txt and *.cmake of the tree."""
    found = [("CMakeLists.txt", "CMakeLists.txt")] if os.path.isfile(
        os.path.join(root, "CMakeLists.txt")) else []
    for top in sorted(os.listdir(root)):
        if os.path.isdir(os.path.join(root, top)) and not skipped(root, ".", top):
            found += [(where, name) for where, name in walk(root, top)
                      if name == "CMakeLists.txt" or name.endswith(".cmake")]
    return [where for where, _ in found]


def commands(root, name):
    """(file, line, words) of each call of the CMake command `name`, comments
    left out."""
    # CMake's command names, its own and a function's, are case-blind.
    call = re.compile(r"\b" + name + r"\s*\(([^)]*)\)", re.IGNORECASE)
    for where in build_files(root):
        text = re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), read(root, where))
        for match in call.finditer(text):
            yield where, line_of(text, match.start()), match.group(1).split()


def subsystems(root):
    """{library: (file, line, source folders)} from the ov_subsystem lines."""
    found = {}
    for where, number, words in commands(root, "ov_subsystem"):
        if len(words) >= 2:
            found[words[0]] = (where, number, words[1:])
    return found


def folder_offences(root, libraries):
    if not libraries:
        yield "CMakeLists.txt:1: no ov_subsystem line (the code folders are read from them)"
    for name, (where, number, folders) in sorted(libraries.items()):
        if name not in KNOWN_FOLDERS:
            yield (f"{where}:{number}: ov_subsystem({name} ...) (unknown code folder {name}: "
                   "give it a row in tools/check-layers.py)")
        for folder in folders:
            if os.path.normpath(folder).split(os.sep)[0] != name:
                yield (f"{where}:{number}: ov_subsystem({name} ... {folder}) "
                       f"(ov_subsystem adds {folder} to {name})")
    # A top folder with sources that no build line makes a library.
    for top in sorted(os.listdir(root)):
        if (not os.path.isdir(os.path.join(root, top)) or skipped(root, ".", top)
                or top in libraries or top in NOT_CODE):
            continue
        for where, name in walk(root, top):
            if name.endswith(SOURCE_SUFFIXES):
                yield (f"{where}:1: source outside the code folders ({top} has no "
                       "ov_subsystem line)")
                break


def included_folder(root, includer_dir, quoted, header):
    """The top folder of the header an include names, as the compiler finds
    it: a quoted name beside the including file first, then from the root."""
    if quoted:
        beside = os.path.normpath(os.path.join(includer_dir, header))
        if os.path.isfile(os.path.join(root, beside)):
            return beside.split(os.sep)[0]
    return os.path.normpath(header).split(os.sep)[0]


def include_offences(root, folder, code_folders):
    for where, name in walk(root, folder):
        if not name.endswith(SOURCE_SUFFIXES):
            continue
        for number, line in enumerate(read(root, where).splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = included_folder(root, os.path.dirname(where), match.group(1) == '"',
                                       match.group(2))
            if included not in code_folders or allowed(folder, included):
                continue
            yield f"{where}:{number}: {line.strip()} ({folder} may not include {included})"


def link_offences(root, code_folders):
    """A link between libraries in a build file: ov_link(name deps...) or
    target_link_libraries(name [PUBLIC|PRIVATE|INTERFACE] deps...)."""
    for command in ("ov_link", "target_link_libraries"):
        for where, number, words in commands(root, command):
            if not words or words[0] not in code_folders:
                continue
            for dep in words[1:]:
                if dep in code_folders and not allowed(words[0], dep):
                    yield (f"{where}:{number}: {command}({words[0]} ... {dep}) "
                           f"({words[0]} may not link {dep})")


def test_link_offences(root, code_folders):
    """OV_TEST_LIBS_<folder>: the libraries a test folder links besides its own,
    set or added to (list(APPEND|PREPEND|INSERT ...))."""
    lines = list(commands(root, "set"))
    lines += [(where, number, words[1:]) for where, number, words in commands(root, "list")
              if words and words[0].upper() in ("APPEND", "PREPEND", "INSERT")]
    for where, number, words in lines:
        if not words or not words[0].startswith("OV_TEST_LIBS_"):
            continue
        folder = words[0][len("OV_TEST_LIBS_"):].split("_")[0]
        for dep in words[1:]:
            if (folder in code_folders and dep in code_folders and not allowed(folder, dep)
                    and (folder, dep) not in TEST_LINKS_ALLOWED):
                yield (f"{where}:{number}: {words[0]} ... {dep} "
                       f"(the tests of {folder} may not link {dep})")


# A class defined (not only declared) in a header: "class X {", "struct X
# : Base {", the brace maybe on a later line.
CLASS = re.compile(r"^\s*(?:template\s*<[^;{]*>\s*)?(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?"
                   r"(\w+)(?:\s+final)?\s*(?::[^;{()]*)?\{", re.M)
# A member defined at file scope: unindented, no "=" before it (an
# initializer's call is no definition), the body or a parameter after it.
MEMBER = re.compile(r"^(?![\s#/])[^=;(){}\"]*?\b(\w+)::(~?\w+|operator\W+)\s*\(", re.M)


def split_class_offences(root, code_folders):
    # The folders that define each class name, in a header or as a source
    # file's own class (two folders may each have a local class of a name).
    homes = {}
    for folder in sorted(code_folders):
        for where, name in walk(root, folder):
            if name.endswith(SOURCE_SUFFIXES):
                for match in CLASS.finditer(read(root, where)):
                    homes.setdefault(match.group(1), set()).add(folder)
    for folder in sorted(code_folders):
        for where, name in walk(root, folder):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            text = read(root, where)
            for match in MEMBER.finditer(text):
                owner, member = match.group(1), match.group(2)
                if owner not in homes or folder in homes[owner]:
                    continue
                if member in SPLIT_ALLOWED.get(owner, ()):
                    continue
                home = "/".join(sorted(homes[owner]))
                yield (f"{where}:{line_of(text, match.start())}: {owner}::{member} "
                       f"({owner} belongs to {home}: its members are defined there)")


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir)
    libraries = subsystems(root)
    code_folders = set(libraries) | KNOWN_FOLDERS
    offences = list(folder_offences(root, libraries))
    for folder in sorted(code_folders):
        offences += include_offences(root, folder, code_folders)
    offences += link_offences(root, code_folders)
    offences += test_link_offences(root, code_folders)
    offences += split_class_offences(root, code_folders)
    for offence in offences:
        print(offence)
    if offences:
        print(f"{len(offences)} offence(s) against the layer order (tools/check-layers.py)",
              file=sys.stderr)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
