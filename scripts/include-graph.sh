#!/usr/bin/env bash
# Draws which folder of src/ includes which: one line "from -> to  (N includes)"
# per pair, the backends (platform/posix, platform/win32, platform/fake) as
# folders of their own. Pairs that include each other both ways are listed
# again at the end as cycles; the exit status is 1 when there is one.
#   bash scripts/include-graph.sh            the edges and the cycles
#   bash scripts/include-graph.sh --dot      the same graph for Graphviz's dot
set -euo pipefail
cd "$(dirname "$0")/.."
folder_of() {  # src/platform/posix/x.cc -> platform/posix; src/app/x.cc -> app
  local dir=${1#src/}
  dir=${dir%/*}
  echo "$dir"
}
edges=$(
  grep -rEo '^#include "[a-z0-9_]+(/[a-z0-9_]+)*/[^"/]+"' src --include='*.cc' --include='*.h' |
    while IFS=: read -r file include; do
      header=${include#\#include \"}
      header=${header%\"}
      from=$(folder_of "$file")
      to=${header%/*}
      # A backend including its own layer's headers is inside the layer.
      [ "$from" = "$to" ] || [ "${from%%/*}" = "$to" ] && continue
      echo "$from -> $to"
    done | sort | uniq -c | awk '{printf "%s -> %s  (%d)\n", $2, $4, $1}'
)
if [ "${1:-}" = "--dot" ]; then
  echo "digraph src {"
  echo "$edges" | awk '{printf "  \"%s\" -> \"%s\";\n", $1, $3}'
  echo "}"
  exit 0
fi
echo "$edges"
cycles=$(echo "$edges" | awk '{pair[$1" "$3]=1} END {for (p in pair) {split(p, a, " "); if ((a[2]" "a[1]) in pair && a[1] < a[2]) print a[1] " <-> " a[2]}}')
if [ -n "$cycles" ]; then
  echo "cycles:"
  echo "$cycles"
  exit 1
fi
echo "no cycles"
