#!/usr/bin/env bash
# The release DLLs load and run in the sim under a Wine prefix made fresh for
# this test, as on a player's machine that has never seen them: the plug-in
# starts (its start line with this version), the stand-in ReShade takes the HUD
# add-on and the menu is drawn inside the game's frame.
#   release_load_test.sh BIN_DIR VERSION   (needs DISPLAY, as the other Wine tests)
set -uo pipefail
bin=$(cd "$1" && pwd) version=$2
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix's own wineserver is stopped, whatever happens: only this one.
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
wine wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
mkdir -p "$work/game"
wine "$bin/QuillowSim.exe" --headless --frames 120 --reshade --folder "Z:${work//\//\\}\\game" \
  </dev/null >"$work/sim.out" 2>&1
status=$?
log=$(cat "$work/game/Quillow.log" 2>/dev/null)
fail() { echo "$*"; status=1; }
[ $status = 0 ] || echo "the sim ended with status $status"
grep -q "^\[[0-9:.]*\] Quillow $version on VISE " <<<"$log" || fail "no start line for $version in Quillow.log"
grep -q "ui: drawing the menu through ReShade" <<<"$log" || fail "the menu did not go into the game's frame"
if [ $status != 0 ]; then
  echo "--- sim output"; tail -n 20 "$work/sim.out"
  echo "--- Quillow.log"; printf '%s\n' "$log" | tail -n 30
else
  echo "release DLLs load in a fresh prefix: $(grep -m1 "Quillow $version" <<<"$log")"
fi
exit $status
