#!/usr/bin/env bash
# The Blender script against the real Blender: a track exported by the plug-in's
# code, imported headless, matched frame by frame against the poses it stands for.
#   blender_track_test.sh UNIT_TESTS_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
unit_tests=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QUILLOW_BLENDER_TRACK="$work" "$unit_tests" \
  --gtest_filter='CameraTrackExportTest.ForBlenderAnExportAndThePosesItStandsFor' >"$work/gtest.log" 2>&1 ||
  { cat "$work/gtest.log"; exit 1; }
[ -s "$work/camera.json" ] && [ -s "$work/expected.json" ] || { cat "$work/gtest.log"; echo "no track exported"; exit 1; }
status=0
blender --background --factory-startup --python-exit-code 1 \
  --python "$here/blender_track_check.py" -- \
  "$root/tools/quillow_blender_import.py" "$work/camera.json" "$work/expected.json" \
  >"$work/blender.log" 2>&1 || status=$?
# Blender's own start-up chatter left out: the check's lines, and any error.
grep -E '^(blender |FAIL|PASS|Traceback|  File|[A-Za-z.]*Error)' "$work/blender.log" || cat "$work/blender.log"
exit $status
