#!/usr/bin/env python3
"""Fails when a built library needs a symbol that only a library it does
not link defines: a call up the layer order that passed every include rule
(a member declared in a lower header and defined higher, a declaration
written out by hand).

Usage: check-link-layers.py LIBRARIES [--nm NM] [--programs PROGRAMS]

LIBRARIES lists the project's libraries, one a line, "name|archive|links"
with the links as the library declares them (separated by ";" or spaces;
names that are no project library, system ones, are ignored). The build
writes it (tests/layers/tests.cmake). A library may use what it defines
and what the libraries it links define, directly or through them. Symbols
no project library defines (the C++ library's, a sanitizer's) are left out.
A declared link itself must go down the layer order of check-layers.py
(beside this file): the build resolves a link written through a variable
or a generator expression before it lists it, so this is where such a link
shows, and a link up would let every call along it pass.
PROGRAMS lists the test programs, "program|library|links", with the
library the program tests and its links as resolved: a test program may
link its library's layer and those below, and the exceptions check-layers.py
allows a test folder (TEST_LINKS_ALLOWED).
Prints each offence as "library: symbol (defined in ...)" or "library:
links other (...)" (a program's as "program: links other (...)") and exits
1; exits 0, printing nothing, when every library links what it uses and
every library and test program links downwards only.
"""
import argparse
import importlib.util
import os
import re
import subprocess
import sys

# nm's kinds of an external symbol a library defines ("w" and "v" are weak
# references it leaves undefined).
DEFINED = set("TDBRVWGSCiu")


def split_links(links):
    return [link for link in re.split(r"[;\s]+", links) if link]


def read_libraries(path):
    libraries = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if not line:
                continue
            name, archive, links = (line.split("|") + ["", ""])[:3]
            libraries[name] = (archive, split_links(links))
    return libraries


def read_programs(path):
    """[(program, library tested, links)] of the test programs' listing."""
    programs = []
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if line:
                program, library, links = (line.split("|") + ["", ""])[:3]
                programs.append((program, library, split_links(links)))
    return programs


def symbols(nm, archive):
    """(defined, undefined) external symbols of an archive's objects."""
    listing = subprocess.run([nm, "-g", "-P", archive], capture_output=True, text=True,
                             check=True).stdout
    defined, undefined = set(), set()
    for line in listing.splitlines():
        words = line.split()
        # "archive[member]:" headers and blank lines carry no symbol.
        if len(words) < 2 or words[0].endswith(":"):
            continue
        name, kind = words[0], words[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined - defined


def reachable(libraries, name):
    """The library and every project library it links, directly or not."""
    seen, waiting = set(), [name]
    while waiting:
        library = waiting.pop()
        if library in seen or library not in libraries:
            continue
        seen.add(library)
        waiting.extend(libraries[library][1])
    return seen


def demangled(names):
    try:
        return subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                              text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def offences(libraries, nm):
    tables = {name: symbols(nm, archive) for name, (archive, _) in libraries.items()}
    definers = {}
    for name, (defined, _) in tables.items():
        for symbol in defined:
            definers.setdefault(symbol, set()).add(name)
    found = []
    for name in sorted(libraries):
        linked = reachable(libraries, name)
        for symbol in sorted(tables[name][1]):
            others = definers.get(symbol)
            if others and not others & linked:
                found.append((name, symbol, sorted(others)))
    readable = demangled([symbol for _, symbol, _ in found])
    return [f"{name}: {text} (defined in {', '.join(others)}, which {name} does not link)"
            for (name, _, others), text in zip(found, readable)]


def layer_order():
    """check-layers.py, read as a module: its order and allowed()."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.py")
    spec = importlib.util.spec_from_file_location("check_layers", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def link_offences(libraries, layers):
    """Links between code folders' libraries that go up the order."""
    known = layers.KNOWN_FOLDERS
    for name, (_, links) in sorted(libraries.items()):
        for link in links:
            if (name in known and link in known and link in libraries
                    and not layers.allowed(name, link)):
                yield f"{name}: links {link} (a library above it: libraries link downwards only)"


def program_offences(programs, libraries, layers):
    """Test programs' links to code folders' libraries above their own."""
    known = layers.KNOWN_FOLDERS
    for program, folder, links in sorted(programs):
        for link in links:
            if (folder in known and link in known and link in libraries
                    and not layers.allowed(folder, link)
                    and (folder, link) not in layers.TEST_LINKS_ALLOWED):
                yield (f"{program}: links {link} (a library above {folder}: the tests of "
                       f"{folder} may not link {link})")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("libraries")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--programs", help="the test programs' listing")
    args = parser.parse_args(argv[1:])
    libraries = read_libraries(args.libraries)
    layers = layer_order()
    found = list(link_offences(libraries, layers))
    if args.programs:
        found += program_offences(read_programs(args.programs), libraries, layers)
    found += offences(libraries, args.nm)
    for offence in found:
        print(offence)
    if found:
        print(f"{len(found)} link(s) up the order or symbol(s) used below the library "
              "that defines them (tools/check-link-layers.py)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
