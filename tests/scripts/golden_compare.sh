#!/usr/bin/env bash
# The golden comparison helper (tests/support/golden_compare.py) on small files: each
# rule passes what it allows and reports the rest with the file, the line, the expected
# and the found line; a missing or malformed rule or file is status 2; blessing rewrites
# only the golden files that differ under the rule.
# Usage: golden_compare.sh <source dir> [build dir]
set -uo pipefail
src=$1
compare=$src/tests/support/golden_compare.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

# set <folder> <RULE text>: a golden set folder with its rule.
set_rule() { mkdir -p "$1"; printf '%b' "$2" >"$1/RULE"; }
# file <path> <text, printf %b escapes>
file() { mkdir -p "$(dirname "$1")"; printf '%b' "$2" >"$1"; }

# check <name> <status> <text the output must hold, "" for none> <golden> <produced>
check() {
  local name=$1 want=$2 text=$3 out rc
  out=$(python3 "$compare" "$4" "$5" 2>&1)
  rc=$?
  if [ "$rc" -ne "$want" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL $name: status $rc (want $want), output:"; echo "$out" | sed 's/^/    /'
    fail=1
  fi
}

set_rule exact "# compared byte for byte\nexact\nignore STAT time elapsed\n"
file exact/g.txt "area 12\nSTAT time elapsed: 0.5 seconds\nend\n"
file p/same.txt "area 12\nSTAT time elapsed: 0.5 seconds\nend\n"
file p/time.txt "area 12\nSTAT time elapsed: 9.25 seconds\nend\n"
file p/value.txt "area 13\nSTAT time elapsed: 0.5 seconds\nend\n"
file p/notime.txt "area 12\nSTAT time: 0.5 seconds\nend\n"
file p/nonl.txt "area 12\nSTAT time elapsed: 0.5 seconds\nend"
file p/longer.txt "area 12\nSTAT time elapsed: 0.5 seconds\nend\nmore\n"
file p/shorter.txt "area 12\n"
check exact-same 0 "" exact/g.txt p/same.txt
check exact-ignored-line 0 "" exact/g.txt p/time.txt
check exact-value 1 "p/value.txt:1: differs from exact/g.txt:1" exact/g.txt p/value.txt
check exact-value-lines 1 "expected: 'area 12'" exact/g.txt p/value.txt
check exact-value-found 1 "found:    'area 13'" exact/g.txt p/value.txt
check exact-ignored-line-missing 1 "p/notime.txt:2:" exact/g.txt p/notime.txt
check exact-no-final-newline 1 "found:    'end' (no newline at the end of the file)" exact/g.txt p/nonl.txt
check exact-extra-line 1 "expected: (end of file)" exact/g.txt p/longer.txt
check exact-missing-lines 1 "p/shorter.txt:2:" exact/g.txt p/shorter.txt
# A long line is shown around its first difference.
long=$(for i in $(seq 0 299); do printf 'Grid%d\t' "$i"; done)
file exact/long.txt "$long\n"
file p/long.txt "${long/Grid150/Grid15O}\n"
check exact-long-line 1 "p/long.txt:1: differs from exact/long.txt:1 (first at column 1097)" exact/long.txt p/long.txt
check exact-long-line-window 1 "found:    ...'0\\tGrid141" exact/long.txt p/long.txt
check exact-names-the-rule 1 "(exact, ignoring lines starting \"STAT time elapsed\", rule in $work/exact/RULE)" exact/g.txt p/value.txt

# The rule of a nested case folder is the nearest RULE above it.
set_rule numeric "numeric 1e-3\n"
file numeric/case/g.txt "monte timing  mu:265.808 ps sigma:-1.5e+01 c432\n"
file p/n-close.txt "monte timing  mu:265.9 ps sigma:-1.5004e+01 c432\n"
file p/n-far.txt "monte timing  mu:266.1 ps sigma:-1.5e+01 c432\n"
file p/n-text.txt "monte timing  mu:265.808 ns sigma:-1.5e+01 c432\n"
file p/n-name.txt "monte timing  mu:265.808 ps sigma:-1.5e+01 c433\n"
check numeric-within 0 "" numeric/case/g.txt p/n-close.txt
check numeric-beyond 1 "p/n-far.txt:1: differs" numeric/case/g.txt p/n-far.txt
check numeric-text 1 "found:    'monte timing  mu:265.808 ns" numeric/case/g.txt p/n-text.txt
check numeric-names-stay-text 1 "p/n-name.txt:1:" numeric/case/g.txt p/n-name.txt

# Missing and malformed rules and files.
file norule/g.txt "x\n"
set_rule badtol "# tolerance\nnumeric 1e-3x\n"
set_rule twomodes "exact\nnumeric 0.1\n"
set_rule nomode "ignore Monte time\n"
set_rule unknown "exact\nskip Monte time\n"
for d in badtol twomodes nomode unknown; do file $d/g.txt "x\n"; done
check no-rule 2 "norule/g.txt: no RULE file beside the golden file" norule/g.txt p/same.txt
check bad-tolerance 2 "badtol/RULE:2: expected \"numeric <relative tolerance>\"" badtol/g.txt p/same.txt
check two-modes 2 "twomodes/RULE:2: a second comparison mode" twomodes/g.txt p/same.txt
check no-mode 2 "nomode/RULE: expected a line \"exact\"" nomode/g.txt p/same.txt
check unknown-word 2 "unknown/RULE:2: expected \"exact\", \"numeric <relative tolerance>\" or \"ignore <line start>\", found \"skip Monte time\"" unknown/g.txt p/same.txt
check no-produced 2 "p/none.txt: no such file; expected the run to write it" exact/g.txt p/none.txt
check no-golden 2 "exact/none.txt: no such golden file" exact/none.txt p/same.txt
out=$(python3 "$compare" exact/g.txt 2>&1)
[ $? -eq 2 ] && grep -qF usage <<<"$out" || { echo "FAIL odd argument count: $out"; fail=1; }

# Every pair is compared: a difference in the second pair fails the call.
out=$(python3 "$compare" exact/g.txt p/same.txt exact/g.txt p/value.txt 2>&1)
[ $? -eq 1 ] && grep -qF "p/value.txt:1:" <<<"$out" || { echo "FAIL second pair: $out"; fail=1; }

# Blessing: a golden file equal under the rule stays as it is, a differing one and a
# missing one are written, and the call succeeds.
cp exact/g.txt keep.txt
out=$(CORVANE_BLESS=1 python3 "$compare" exact/g.txt p/time.txt 2>&1) &&
  cmp -s exact/g.txt keep.txt && [ -z "$out" ] || { echo "FAIL bless rewrote a file equal under the rule: $out"; fail=1; }
out=$(CORVANE_BLESS=1 python3 "$compare" exact/g.txt p/value.txt exact/sub/new.txt p/same.txt 2>&1) &&
  cmp -s exact/g.txt p/value.txt && cmp -s exact/sub/new.txt p/same.txt &&
  grep -qF "blessed exact/g.txt" <<<"$out" && grep -qF "blessed exact/sub/new.txt (new)" <<<"$out" ||
  { echo "FAIL bless of a changed and a new golden file: $out"; fail=1; }

[ $fail -eq 0 ] && echo "golden compare: ok"
exit $fail
