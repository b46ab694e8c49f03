#!/usr/bin/env bash
# Runs every fuzz target in $1 for $2 seconds from its seed corpus
# (fuzz/corpus/<target>/ when present), with fuzz/<target>.dict as its
# dictionary when present, up to $3 targets at once (default 1; each uses one
# core). Each target works in $1/runs/<target>/: its whole output goes to
# fuzz.log there, next to any crashing input. A clean target prints its
# closing lines and its folder is removed; a failing one prints its report
# (the log without the per-input progress lines) and keeps its folder. Every
# target runs; any failure fails the script at the end. Reports are printed
# in the targets' order, whatever order they end in.
set -euo pipefail
dir=$1; seconds=$2; jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob

# One target, in the background: its exit status goes to $work/status.
run_target() {
  local target=$1 name work status=0
  name=$(basename "$target")
  work="$dir/runs/$name"
  local seeds=() dict=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  [ -f "$root/fuzz/$name.dict" ] && dict+=("-dict=$root/fuzz/$name.dict")
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "${dict[@]}" \
    -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" >"$work/fuzz.log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

targets=("$dir"/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $dir" >&2
  exit 1
fi
running=0
for target in "${targets[@]}"; do
  work="$dir/runs/$(basename "$target")"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait || true

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  work="$dir/runs/$name"
  status=$(cat "$work/status" 2>/dev/null || echo "no status")
  echo "== $name ($seconds s)"
  if [ "$status" = 0 ]; then
    tail -n 3 "$work/fuzz.log"
    rm -rf "$work"
    continue
  fi
  grep -Ev '^#[0-9]+[[:space:]]' "$work/fuzz.log" || true
  echo "$name failed (exit $status); its log and inputs are in $work" >&2
  failed+=("$name")
done
rmdir "$dir/runs" 2>/dev/null || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran clean"
