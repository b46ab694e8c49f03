#!/usr/bin/env bash
# Runs every fuzz target in $1 for $2 seconds from its seed corpus
# (fuzz/corpus/<target>/ when present); any crash fails the run.
set -euo pipefail
dir=$1; seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
ran=0
for target in "$dir"/*_fuzz; do
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  echo "== $name ($seconds s)"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/" "$work" "${seeds[@]}" 2>&1 | tail -n 3
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "$name failed; artifacts in $work" >&2
    exit "$status"
  fi
  rm -rf "$work"
  ran=$((ran + 1))
done
echo "fuzz: $ran targets ran clean"
