#!/usr/bin/env bash
# Checks the direction of dependencies between the subsystem folders of src/: a
# folder may include headers of its own folder and of folders of a lower rank
# only. Folders of equal rank are independent of each other. Usage:
# layering.sh <source dir> [build dir]
set -euo pipefail
src=$1/src
declare -A rank=(
  [common]=0 [variation]=1 [forms]=2 [device]=3 [netlist]=4
  [interconnect]=5 [export]=5 [engine]=6 [montecarlo]=7 [corners]=8
  [design]=7 [optimiser]=9 [driver]=10
)
bad=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${rank[$folder]+x}" ]; then
    echo "src/$folder: folder without a rank in tests/scripts/layering.sh"; bad=1; continue
  fi
  [ -f "$dir/README.md" ] || { echo "src/$folder: no README.md"; bad=1; }
  while IFS=: read -r file line text; do
    inc=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$text")
    [ -n "$inc" ] || continue
    target=${inc%%/*}
    if [ "$target" = "$inc" ]; then
      echo "${file#$1/}:$line: include \"$inc\" is not written from src/"; bad=1; continue
    fi
    [ "$target" = "$folder" ] && continue
    if [ -z "${rank[$target]+x}" ]; then
      [ -f "$src/$inc" ] && { echo "${file#$1/}:$line: unknown folder $target"; bad=1; }
      continue
    fi
    if [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
      echo "${file#$1/}:$line: $folder (rank ${rank[$folder]}) includes $inc (rank ${rank[$target]})"
      bad=1
    fi
  done < <(grep -Hn '#[[:space:]]*include[[:space:]]*"' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
[ $bad -eq 0 ] && echo "layering: every folder includes only folders below it"
exit $bad
