#!/usr/bin/env bash
# After a Windows test run, ./quillow says for each failed test how its program
# ended and what Wine said, taken from ctest's log; a test that passed, however
# much Wine said in it, is not named.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)

source "$here/../../quillow"
source "$here/case_verdict.sh"
trap 'rm -rf "$tmp"' EXIT

# One test's entry in ctest's LastTest.log: its name and its output.
entry() {
  printf '%s/3 Testing: %s\n%s/3 Test: %s\nCommand: "wine_run.sh" "x.exe"\nOutput:\n' "$1" "$2" "$1" "$2"
  printf -- '----------------------------------------------------------\n%b\n<end of output>\n' "$3"
  printf 'Test time =   0.10 sec\n----------------------------------------------------------\nTest %s.\n\n' "$4"
}

died='[  PASSED  ] 1 test.\n0024:err:seh:dispatch_exception unhandled exception\nwine: Unhandled page fault on read access to 0000000000000000\nwine: x.exe ended with exit code 5'
noisy='[  PASSED  ] 1 test.\n0030:err:d2d:something Wine says in a passing test'
failing='a.cpp:3: Failure\n[  FAILED  ] 1 test.\nwine: x.exe ended with exit code 1'

# name|failed tests (space separated)|shows (;-separated)|hides (;-separated)
cases=(
  "a test that dies at exit|Dies.AtExit|failed: Dies.AtExit;  wine: Unhandled page fault on read access to 0000000000000000;  wine: x.exe ended with exit code 5;  0024:err:seh:dispatch_exception unhandled exception|failed: Noisy.Passes;d2d:something"
  "a failing test and its exit code|Fails.Plainly|failed: Fails.Plainly;  wine: x.exe ended with exit code 1|Unhandled page fault;failed: Dies.AtExit"
  "nothing failed||| failed: "
)

failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name failures shows hides <<<"$row"
  dir="$tmp/Temporary"
  rm -rf "$dir" && mkdir -p "$dir"
  { entry 1 Dies.AtExit "$died" Failed; entry 2 Noisy.Passes "$noisy" Passed
    entry 3 Fails.Plainly "$failing" Failed; } >"$dir/LastTest.log"
  n=0
  for t in $failures; do n=$((n + 1)); echo "$n:$t"; done >"$dir/LastTestsFailed.log"
  failed_test_report "$dir" >"$tmp/out" 2>&1
  problems=()
  IFS=';' read -r -a want <<<"$shows"
  for s in "${want[@]}"; do grep -qxF -- "${s/failed: /quillow: failed: }" "$tmp/out" || grep -qxF -- "$s" "$tmp/out" || problems+=("did not show '$s'"); done
  IFS=';' read -r -a unwanted <<<"$hides"
  for h in "${unwanted[@]}"; do [ -z "$h" ] || ! grep -qF -- "$h" "$tmp/out" || problems+=("showed '$h'"); done
  case_verdict "$name" "$tmp/out" ${problems[@]+"${problems[@]}"}
done
exit $failed
