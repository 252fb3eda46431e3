#!/usr/bin/env bash
# The figures of the worked examples in README.md and docs/reference.md are what the
# program prints now (scripts/doc-figures regenerates them after a reviewed change).
set -euo pipefail
python3 "$1/scripts/doc-figures" --check "$2"
