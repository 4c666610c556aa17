#!/usr/bin/env bash
# build_preset of ./quillow fails when the configure or the build fails, and the
# compiler's errors show through its filter of progress lines. cmake is a shell
# function here, so no real build runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)

source "$here/../../quillow"
source "$here/case_verdict.sh"
trap 'rm -rf "$tmp"' EXIT
# Sourcing moved to the checkout: build_preset's configure log goes under build/
# of the current folder, and that must not be the checkout's.
cd "$tmp"
mkdir build

# What the fake cmake prints and returns, for the configure and for the build.
configure_out="" configure_status=0 build_out="" build_status=0
cmake() {
  if [ "$1" = --build ]; then printf '%b\n' "$build_out"; return "$build_status"; fi
  printf '%b\n' "$configure_out"; return "$configure_status"
}

progress='[ 50%] Building CXX object CMakeFiles/foo.dir/foo.cpp.o'
# A build that prints nothing but progress lines leaves grep nothing to print:
# that must not count as a failure.
# name|configure prints|configure status|build prints|build status|build_preset|shows|hides
cases=(
  "configure fails|CMake Error: no compiler found|1|$progress|0|fails|CMake Error: no compiler found|"
  "build fails|-- Generating done|0|$progress\nfoo.cpp:1: error: boom|2|fails|foo.cpp:1: error: boom|$progress"
  "build succeeds|-- Generating done|0|$progress|0|succeeds||$progress"
)

failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name configure_out configure_status build_out build_status expect shows hides <<<"$row"
  # Called the way the verbs call it: a plain command under errexit.
  set +e
  (set -e; build_preset native) >"$tmp/out" 2>&1
  status=$?
  set -e
  problems=()
  if [ "$expect" = fails ] && [ $status = 0 ]; then problems+=("returned 0"); fi
  if [ "$expect" = succeeds ] && [ $status != 0 ]; then problems+=("returned $status"); fi
  if [ -n "$shows" ] && ! grep -qF -- "$shows" "$tmp/out"; then problems+=("did not show '$shows'"); fi
  if [ -n "$hides" ] && grep -qF -- "$hides" "$tmp/out"; then problems+=("showed '$hides'"); fi
  case_verdict "$name" "$tmp/out" ${problems[@]+"${problems[@]}"}
done
exit $failed
