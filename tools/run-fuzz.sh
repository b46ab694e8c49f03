#!/usr/bin/env bash
# Runs every fuzz target in $1 for $2 seconds from its seed corpus
# (fuzz/corpus/<target>/ when present), with fuzz/<target>.dict as its
# dictionary when present. Each target works in $1/runs/<target>/:
# its whole output goes to fuzz.log there, next to any crashing input. A clean
# target prints its closing lines and its folder is removed; a failing one
# prints its report (the log without the per-input progress lines) and keeps
# its folder. Every target runs; any failure fails the script at the end.
set -euo pipefail
dir=$1; seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
ran=0
failed=()
for target in "$dir"/*_fuzz; do
  name=$(basename "$target")
  work="$dir/runs/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict+=("-dict=$root/fuzz/$name.dict")
  echo "== $name ($seconds s)"
  status=0
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "${dict[@]}" \
    -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" >"$work/fuzz.log" 2>&1 || status=$?
  ran=$((ran + 1))
  if [ "$status" -eq 0 ]; then
    tail -n 3 "$work/fuzz.log"
    rm -rf "$work"
    continue
  fi
  grep -Ev '^#[0-9]+[[:space:]]' "$work/fuzz.log" || true
  echo "$name failed (exit $status); its log and inputs are in $work" >&2
  failed+=("$name")
done
rmdir "$dir/runs" 2>/dev/null || true
if [ "$ran" -eq 0 ]; then
  echo "fuzz: no targets in $dir" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of $ran targets failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: $ran targets ran clean"
