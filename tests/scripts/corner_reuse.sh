#!/bin/bash
# The corner run evaluates each of the 4096 distinct corners once; its nine
# summary lines must be exactly those of evaluating all 16384 combinations.
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples/LIB" "$src/examples/DATA" "$work/"
cd "$work"
out=$("$build/corvane-cornerbench" c17 4 4 3 1 300)
rc=$?
if [ $rc -ne 0 ] || ! grep -qx "outputs identical" <<<"$out"; then
  echo "FAIL: corner reuse changed the output (status $rc)"
  echo "$out"
  exit 1
fi
exit 0
