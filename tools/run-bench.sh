#!/usr/bin/env bash
# Runs every benchmark executable in $1.
set -euo pipefail
shopt -s nullglob
for b in "$1"/*_bench; do
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
