#!/usr/bin/env bash
# Rewrites the golden files of the conversion tests from the current build.
# Run only after reviewing the change in output: scripts/build build && tests/golden/bless.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
CORVANE_BLESS=1 "$root/build/tests/test_export" --gtest_filter='ExportGolden.*'
git -C "$root" status --short tests/golden
CORVANE_BLESS=1 bash "$root/tests/scripts/stat_golden.sh" "$root" "$root/build"
CORVANE_BLESS=1 bash "$root/tests/scripts/monte_golden.sh" "$root" "$root/build"
CORVANE_BLESS=1 bash "$root/tests/scripts/opt_golden.sh" "$root" "$root/build"
