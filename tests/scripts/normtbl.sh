#!/bin/bash
# The bundled normal tables are exactly what corvane-normtbl writes.
set -euo pipefail
src=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/corvane-normtbl" "$out"
for f in norm01.table pdfnorm01.table; do
  test "$(wc -w < "$out/$f")" -eq 301
  diff -u "$src/examples/NORMTBL/$f" "$out/$f"
done
