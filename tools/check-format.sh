#!/usr/bin/env bash
# Checks that every C++ file of the tree keeps the root .clang-format style:
#   tools/check-format.sh [SOURCE_DIR]
# Runs the pinned clang-format (see install-deps.sh) in dry-run mode, changes
# nothing, and fails naming each file to reformat. Build trees, node_modules
# and the git folder are skipped; every other folder is checked, so a new
# code folder is covered without editing this script.
set -euo pipefail

root=${1:-$(dirname "$0")/..}
cd "$root"

# The version is pinned: another clang-format formats some lines otherwise.
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(find . \( -name build -o -name 'build-*' -o -name node_modules \
                                   -o -name .git \) -prune -o -type f \
                             \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \
                                -o -name '*.cc' \) -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ files under $PWD" >&2
  exit 2
fi

# A few batches at once (starting clang-format costs more than formatting a
# file). A file that would change gets one warning a change, each naming it;
# any other failure (an unreadable file, a broken .clang-format) fails here.
jobs=$(nproc 2>/dev/null || echo 2)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! printf '%s\0' "${files[@]}" \
    | xargs -0 -n 64 -P "$jobs" "$format" --style=file --dry-run 2>"$report"; then
  cat "$report" >&2
  echo "check-format: $format failed" >&2
  exit 2
fi
mapfile -t offenders < <(sed -n 's|^\./\(.*\):[0-9]*:[0-9]*: warning: .*\[-Wclang-format-violations\]$|\1|p' \
                           "$report" | sort -u)

if [ ${#offenders[@]} -gt 0 ]; then
  echo "check-format: ${#offenders[@]} of ${#files[@]} files to reformat" \
       "(run $format -i --style=file on them):"
  printf '  %s\n' "${offenders[@]}"
  exit 1
fi
echo "check-format: ${#files[@]} files keep the style"
