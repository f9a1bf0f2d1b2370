#!/usr/bin/env bash
# Draws which folder of src/ includes which: one line "from -> to  (N includes)"
# per pair, the backends (platform/posix, platform/win32, platform/fake) as
# folders of their own. Folders that reach themselves again through their
# includes are listed at the end as a cycle; the exit status is then 1.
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
# tsort names the folders of any loop, however long, on standard error.
if ! loops=$(echo "$edges" | awk '{print $1, $3}' | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "cycles (folders that include each other, round):"
  echo "$loops" | grep -v 'input contains a loop' | sed 's/^tsort: /  /'
  exit 1
fi
echo "no cycles"
