#!/usr/bin/env bash
# Runs over several MPI processes give the files and standard output of one
# process, byte for byte; a failing rank ends the job with its message and no
# finished-looking file; a sampling run stopped part-way and resumed from its
# checkpoint gives the files of an uninterrupted run (also without MPI).
# Skipped (after the resume check) when corvane was built without MPI or mpirun
# is missing.
# Usage: mpi_runs.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
exe=$build/corvane
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c432
cd "$work"
bad=0
fail() { echo "mpi runs: $*"; bad=1; }
export CORVANE_THREADS=1
grid=(4 4 3 1 300)

# Resume without MPI: stopped after the first round of 1024 samples (7000
# samples make three rounds of 3 x 1024 over three ranks below).
"$exe" c432 -T -mc "${grid[@]}" 7000 > whole.txt
mkdir -p whole && mv monte.rst leakage.rst dynamic.rst whole/
set +e
CORVANE_STOP_AFTER=1000 "$exe" --checkpoint ck.txt c432 -T -mc "${grid[@]}" 7000 > part.txt 2> part.err
status=$?
set -e
[ "$status" = 3 ] || fail "stopped run: status $status, expected 3 ($(cat part.err))"
[ ! -e monte.rst ] || fail "a stopped run left monte.rst"
[ -s ck.txt ] || fail "no checkpoint written"
"$exe" --checkpoint ck.txt --resume c432 -T -mc "${grid[@]}" 7000 > resumed.txt || fail "resume failed"
for f in monte.rst leakage.rst dynamic.rst; do cmp -s "$f" "whole/$f" || fail "resumed $f differs"; done
diff <(grep -v "time elapsed" whole.txt) <(grep -v "time elapsed" resumed.txt) > /dev/null ||
  fail "resumed standard output differs"
[ ! -e ck.txt ] || fail "checkpoint left after the run completed"
"$exe" --checkpoint ck2.txt c432 -T -mc "${grid[@]}" 30 > /dev/null
printf 'corvane checkpoint 1\nrun c17 -mc 4 4 3 1 300 30\nseed -1\n' > ck3.txt
if "$exe" --checkpoint ck3.txt --resume c432 -T -mc "${grid[@]}" 30 > /dev/null 2> other.err; then
  fail "a checkpoint of another run was resumed"
fi
grep -q "ck3.txt:2: the checkpoint is of another run" other.err || fail "no message for another run's checkpoint"

if ! ldd "$exe" | grep -q libmpi || ! command -v mpirun > /dev/null; then
  [ "$bad" = 0 ] && echo "mpi runs: resume ok; not built with MPI, MPI runs skipped"
  exit "$bad"
fi
export OMPI_MCA_btl_vader_single_copy_mechanism=none OMPI_MCA_rmaps_base_oversubscribe=1
mpi=(mpirun --allow-run-as-root --oversubscribe -n 3)

# One process and three, compared whole (but the elapsed-time lines).
compare() {  # name, files..., -- args...
  local name=$1; shift
  local files=()
  while [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  rm -rf one three monte.rst leakage.rst dynamic.rst circuit.flp circuit.ptrace && mkdir one three
  "$exe" "$@" > one/stdout.txt 2> one/stderr.txt || fail "$name: one process failed: $(cat one/stderr.txt)"
  for f in "${files[@]}"; do [ -e "$f" ] && mv "$f" one/; done
  "${mpi[@]}" "$exe" "$@" > three/stdout.txt 2> three/stderr.txt ||
    fail "$name: three ranks failed: $(tail -3 three/stderr.txt)"
  for f in "${files[@]}"; do [ -e "$f" ] && mv "$f" three/; done
  for f in "${files[@]}"; do
    [ -e "one/$f" ] || { fail "$name: $f not written"; continue; }
    diff -r "one/$f" "three/$f" > /dev/null || fail "$name: $f differs with three ranks"
  done
  diff <(grep -v "time elapsed" one/stdout.txt) <(grep -v "time elapsed" three/stdout.txt) > /dev/null ||
    fail "$name: standard output differs with three ranks"
}
compare "-mc" monte.rst leakage.rst dynamic.rst circuit.flp circuit.ptrace -- c432 -T -mc "${grid[@]}" 2500
compare "-mc0" monte.rst leakage.rst dynamic.rst -- c432 -T -mc0 "${grid[@]}" 700
compare "-qmc" monte.rst leakage.rst dynamic.rst -- --qmc-seed 11 c432 -T -qmc "${grid[@]}" 600
compare "-conv" -- c432 -T -conv "${grid[@]}"
rm -rf genes
compare "-opt" genes -- --opt-out genes c432 -T -opt "${grid[@]}" "$src/tests/golden/opt_c17/ga432.cfg"

# A resumed run over three ranks.
set +e
CORVANE_STOP_AFTER=1000 "${mpi[@]}" -x CORVANE_STOP_AFTER "$exe" --checkpoint ck.txt c432 -T -mc "${grid[@]}" 7000 \
  > /dev/null 2>&1
set -e
[ ! -e monte.rst ] || fail "a stopped MPI run left monte.rst"
[ -s ck.txt ] || fail "the stopped MPI run wrote no checkpoint"
"${mpi[@]}" "$exe" --checkpoint ck.txt --resume c432 -T -mc "${grid[@]}" 7000 > /dev/null || fail "MPI resume failed"
for f in monte.rst leakage.rst dynamic.rst; do cmp -s "$f" "whole/$f" || fail "MPI-resumed $f differs"; done

# One rank with a broken input: the job ends with that rank's message.
rm -f monte.rst
mkdir -p broken/DATA && cp -r LIB NORMTBL broken/ && cp -r DATA/c432 broken/DATA/
echo "garbage(" >> broken/DATA/c432/c432.bench
set +e
mpirun --allow-run-as-root --oversubscribe -n 2 "$exe" c432 -T -mc "${grid[@]}" 2500 : \
  -n 1 "$exe" --workdir broken c432 -T -mc "${grid[@]}" 2500 > fail.out 2> fail.err
status=$?
set -e
[ "$status" != 0 ] || fail "a failing rank: status 0"
grep -q "^rank 2: .*c432.bench:" fail.err || fail "a failing rank: no message naming rank 2 ($(head -3 fail.err))"
[ ! -e monte.rst ] || fail "a failing rank: monte.rst written"

[ "$bad" = 0 ] && echo "mpi runs: ok"
exit "$bad"
