#!/usr/bin/env python3
"""Prints, after a failed CTest run, what each failed test said of its
failure in a few lines: a CI log often keeps only its last lines, where
CTest's own summary names the tests but not why they failed.

usage: test-digest.py <build>/Testing/Temporary/LastTest.log
"""
import re
import sys

LIMIT = 16          # lines in all, about: the digest must fit the log's tail
WIDTH = 240         # characters a line keeps

# A line that tells a failure, and how many lines after it belong to it.
TELLING = [
    (re.compile(r": Failure$"), 3),                           # GoogleTest's assertion and values
    (re.compile(r"Sanitizer|runtime error:"), 0),
    (re.compile(r"^not ok \d+ - "), 0),                       # a browser file's failed test
    (re.compile(r"^\s+error: "), 0),                          # and its reason
    (re.compile(r"^# \S+: (failed|timed out)"), 0),            # the runner's verdict on a file
]


def blocks(text):
    """(name, output, failed) of each test the log holds."""
    pattern = re.compile(r"^\d+/\d+ Testing: (.*)$", re.M)
    starts = list(pattern.finditer(text))
    for i, start in enumerate(starts):
        end = starts[i + 1].start() if i + 1 < len(starts) else len(text)
        body = text[start.end():end]
        output = body.split("<end of output>")[0]
        yield start.group(1), output, "Test Failed." in body


def telling(output):
    lines = output.splitlines()
    kept = []
    i = 0
    while i < len(lines):
        for pattern, after in TELLING:
            if pattern.search(lines[i]):
                kept.extend(lines[i:i + 1 + after])
                i += after
                break
        i += 1
    return kept


def main(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            text = log.read()
    except OSError as error:
        print("test digest: %s" % error)
        return
    failed = [(name, telling(output)) for name, output, broke in blocks(text) if broke]
    if not failed:
        return
    # Each failed test gets its share of the lines.
    share = max(2, LIMIT // len(failed) - 1)
    print("== why the failed tests failed (their first lines of failure)")
    for name, lines in failed[:LIMIT // 3 + 1]:
        print("== %s" % name)
        for line in lines[:share]:
            print(("   " + line.strip())[:WIDTH])
        if len(lines) > share:
            print("   ... %d more in %s" % (len(lines) - share, path))


if __name__ == "__main__":
    main(sys.argv[1])
