# Sourced by the script tests. scratch_workdir <source dir> <ckt>...: makes a
# scratch working folder in $work (removed on exit) holding links to the example
# LIB/ and NORMTBL/ and copies of the named example circuits under DATA/, so a run
# may write its outputs next to them without touching the source tree.
scratch_workdir() {
  local src=$1
  shift
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/DATA"
  ln -s "$src/examples/LIB" "$work/LIB"
  ln -s "$src/examples/NORMTBL" "$work/NORMTBL"
  local c
  for c in "$@"; do cp -r "$src/examples/DATA/$c" "$work/DATA/$c"; done
}
