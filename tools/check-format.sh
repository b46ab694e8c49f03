#!/usr/bin/env bash
# Checks that every C++ file of the tree keeps the root .clang-format style:
#   tools/check-format.sh [SOURCE_DIR]
# Runs the pinned clang-format (see install-deps.sh) in dry-run mode, changes
# nothing, and fails naming each file to reformat. Every folder is checked,
# so a new code folder is covered without editing this script; build trees
# are not (see the listing below).
set -euo pipefail

root=${1:-$(dirname "$0")/..}
cd "$root"

# The version is pinned: another clang-format formats some lines otherwise.
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi

# The files git knows (tracked, and new ones it does not ignore), so a build
# tree of any name (an IDE's cmake-build-debug/, out/) is never read. Out of
# a checkout (an unpacked source archive), every file but those under a
# folder that holds a CMake cache, node_modules or .git.
patterns=('*.h' '*.hpp' '*.c' '*.cpp' '*.cc')
in_build_tree() {
  local dir=$1
  while [ "$dir" != . ]; do
    [ -f "$dir/CMakeCache.txt" ] && return 0
    dir=${dir%/*}
  done
  return 1
}
listed=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' listed < <(git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}")
else
  mapfile -d '' listed < <(find . \( -name node_modules -o -name .git \) -prune -o -type f \
                                \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \
                                   -o -name '*.cc' \) -print0)
fi
files=()
for file in "${listed[@]}"; do
  file=./${file#./}
  [ -f "$file" ] && ! in_build_tree "${file%/*}" && files+=("$file")
done
if [ ${#files[@]} -gt 0 ]; then
  mapfile -d '' files < <(printf '%s\0' "${files[@]}" | sort -zu)
fi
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
