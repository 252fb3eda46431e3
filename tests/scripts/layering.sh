#!/usr/bin/env bash
# Checks the direction of dependencies between the subsystem folders of src/: a
# folder may include headers of its own folder and of folders of a lower rank
# only. Folders of equal rank are independent of each other. Usage:
# layering.sh <source dir> [build dir]
set -euo pipefail
src=$1/src
declare -A rank=(
  [common]=0 [cluster]=1 [variation]=1 [forms]=2 [device]=3 [netlist]=4
  [interconnect]=5 [export]=5 [import]=5 [engine]=6 [evaluation]=7 [montecarlo]=8 [corners]=8
  [design]=7 [pathreport]=7 [optimiser]=9 [driver]=10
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

# Member functions are defined in the folder of their class's header, but for
# the classes below, whose members are split by concern (docs/architecture.md,
# "Members defined outside their class's folder"): class, then the other
# folders that may define its members.
declare -A elsewhere=(
  [CTiming]="evaluation montecarlo corners"
  [CCkt]="export"
  [CCorrModel]="netlist"
)
declare -A home=()
while IFS=: read -r file _ text; do
  cls=$(sed -n 's/^\(class\|struct\) \(C[A-Za-z0-9_]*\)\b[^;]*$/\2/p' <<<"$text")
  [ -n "$cls" ] || continue
  folder=${file#"$src"/}
  home[$cls]=${folder%%/*}
done < <(grep -Hn '^\(class\|struct\) C[A-Za-z0-9_]*' "$src"/*/*.h)
while IFS=: read -r file line text; do
  cls=$(sed -n 's/^[A-Za-z].*[^A-Za-z0-9_:]\(C[A-Za-z0-9_]*\)::[~A-Za-z][A-Za-z0-9_]*(.*/\1/p' <<<"$text")
  [ -n "$cls" ] && [ -n "${home[$cls]+x}" ] || continue
  rel=${file#"$src"/}
  folder=${rel%%/*}
  [ "$folder" = "${home[$cls]}" ] && continue
  case " ${elsewhere[$cls]:-} " in *" $folder "*) continue ;; esac
  echo "src/$rel:$line: a member of $cls (declared in src/${home[$cls]}/) is defined in src/$folder/"
  bad=1
done < <(grep -Hn '^[A-Za-z].*C[A-Za-z0-9_]*::[~A-Za-z][A-Za-z0-9_]*(' "$src"/*/*.cpp)

[ $bad -eq 0 ] && echo "layering: every folder includes only folders below it; members live with their class"
exit $bad
