#!/usr/bin/env bash
# The release DLLs as a player gets them: system imports and exactly the host's
# exports (check_dll_boundary.sh), no debug information left in them, a version
# resource of this version, no time stamp, and their symbols in symbols/.
#   check_release_dlls.sh BIN_DIR VERSION
set -uo pipefail
bin=$1 version=$2
here=$(dirname "$0")
status=0
fail() { echo "$*"; status=1; }

"$here/check_dll_boundary.sh" "$bin/Quillow.asi" vise_plugin_init vise_plugin_shutdown \
  IGCS_StartScreenshotSession IGCS_EndScreenshotSession IGCS_MoveCameraPanorama \
  IGCS_MoveCameraMultishot || status=1
"$here/check_dll_boundary.sh" "$bin/Quillow.addon64" NAME DESCRIPTION QL_HudSetHidden \
  QL_HudSetShaders QL_HudStats || status=1

for dll in Quillow.asi Quillow.addon64; do
  file="$bin/$dll"
  sections=$(x86_64-w64-mingw32-objdump -h "$file" | awk '$1 ~ /^[0-9]+$/ {print $2}')
  grep -q '^\.debug' <<<"$sections" && fail "$dll still holds debug sections:" $(grep '^\.debug' <<<"$sections")
  grep -qx '\.gnu_debuglink' <<<"$sections" || fail "$dll has no link to its symbols"
  x86_64-w64-mingw32-objdump -h "$bin/symbols/$dll.debug" 2>/dev/null | grep -q ' \.debug_info ' ||
    fail "symbols/$dll.debug holds no debug information"
  stamp=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^Time\/Date\t\+//p')
  [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || fail "$dll carries a time stamp: $stamp"
  # The resource's strings are UTF-16: each name is followed by its value.
  texts=$(strings -el "$file")
  for name in ProductName FileDescription FileVersion ProductVersion LegalCopyright OriginalFilename; do
    grep -qx "$name" <<<"$texts" || fail "$dll's version resource has no $name"
  done
  value() { grep -A1 -x "$1" <<<"$texts" | sed -n 2p; }
  [ "$(value ProductName)" = Quillow ] || fail "$dll's ProductName is '$(value ProductName)'"
  [ "$(value FileVersion)" = "$version" ] || fail "$dll's FileVersion is '$(value FileVersion)', not $version"
  [ "$(value OriginalFilename)" = "$dll" ] || fail "$dll's OriginalFilename is '$(value OriginalFilename)'"
  [ -n "$(value FileDescription)" ] || fail "$dll's FileDescription is empty"
done
[ $status = 0 ] && echo "release DLLs: no debug information, version $version, symbols beside them"
exit $status
