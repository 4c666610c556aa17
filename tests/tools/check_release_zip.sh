#!/usr/bin/env bash
# The release zip holds exactly the player's files, each under Quillow-VERSION/,
# in this order; every entry has the one fixed time and mode, and none is empty.
#   check_release_zip.sh ZIP VERSION
set -euo pipefail
zip=$1 version=$2
top="Quillow-$version"
expected=$(printf "$top/%s\n" Quillow.asi Quillow.addon64 guide.html guide.md \
  images/clip.png images/flying.png images/menu.png images/phone.png images/render.png \
  images/sequence.png quillow_blender_import.py LICENSE CHANGELOG.md)
python3 - "$zip" "$expected" <<'PY'
import sys, zipfile
path, expected = sys.argv[1], sys.argv[2].split("\n")
status = 0
with zipfile.ZipFile(path) as z:
    entries = z.infolist()
    names = [e.filename for e in entries]
    if names != expected:
        print("the zip holds:\n  " + "\n  ".join(names) + "\nexpected:\n  " + "\n  ".join(expected))
        status = 1
    for e in entries:
        if e.date_time != (1980, 1, 1, 0, 0, 0) or (e.external_attr >> 16) != 0o100644 and \
                (e.external_attr >> 16) != 0o644:
            print("%s: time %s, mode %o" % (e.filename, e.date_time, e.external_attr >> 16))
            status = 1
        if e.file_size == 0:
            print("%s is empty" % e.filename)
            status = 1
    bad = z.testzip()
    if bad:
        print("%s is damaged" % bad)
        status = 1
if status == 0:
    print("%s: %d files, as listed" % (path, len(names)))
sys.exit(status)
PY
