#!/bin/bash
# Every command block of the README runs as written in a fresh copy of the repository.
# A command block is the indented block after a "<!-- readme-test: KIND -->" line:
#   run    runs here, from the root of a copy of the tracked files whose build/ is the
#          build folder of this test run;
#   build  installs packages or builds (scripts/example, scripts/build), and
#   full   long runs (the large circuits): both run only with CORVANE_README_FULL=1,
#          which takes a real git clone of the committed tree and builds it there;
#          otherwise they are only checked for shell syntax;
#   skip   never run (scripts/test is this test's own caller).
# Each block runs in its own shell from the project root with HOME set to a scratch
# folder, so nothing outside the copy is touched.
set -uo pipefail
src=$1
build=$2
full=${CORVANE_README_FULL:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
if [ "$full" = 1 ]; then
  git clone -q "$src" "$clone" || { echo "FAIL: git clone $src"; exit 1; }
else
  mkdir "$clone"
  (cd "$src" && git ls-files -z | xargs -0 cp --parents -t "$clone" 2>/dev/null)
  ln -s "$build" "$clone/build"
fi
export HOME=$work/home
mkdir -p "$HOME"

python3 - "$clone/README.md" "$work" <<'PY' || { echo "FAIL: no command blocks found in README.md"; exit 1; }
import re, sys
lines = open(sys.argv[1]).read().split("\n")
n, kind, block = 0, None, []
def flush():
    global n, block
    if kind and block:
        n += 1
        open(f"{sys.argv[2]}/block{n:02d}.{kind}.sh", "w").write("\n".join(block) + "\n")
    block = []
for line in lines + [""]:
    m = re.match(r"<!-- readme-test: (\w+)", line)
    if m:
        flush(); kind = m.group(1); continue
    if line.startswith("    ") and kind:
        block.append(line[4:]); continue
    if line.strip() == "":
        continue
    flush(); kind = None
sys.exit(0 if n else 1)
PY

fail=0
for f in "$work"/block*.sh; do
  kind=${f%.sh}; kind=${kind##*.}
  case $kind in
    run) ;;
    build|full) if [ "$full" != 1 ]; then
                  bash -n "$f" || { echo "FAIL: shell syntax of $(basename "$f")"; fail=1; }
                  continue
                fi ;;
    *) continue ;;
  esac
  if ! (cd "$clone" && bash -e -o pipefail "$f") >"$f.log" 2>&1; then
    echo "FAIL: README block $(basename "$f"):"; sed 's/^/    /' "$f"; echo "  output:"; tail -15 "$f.log"
    fail=1
  fi
done
echo "README blocks run: $(ls "$work"/block*.run.sh | wc -l); checked for syntax only: $(ls "$work"/block*.build.sh "$work"/block*.full.sh | wc -l)"
exit $fail
