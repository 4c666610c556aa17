#!/usr/bin/env bash
# How ctest runs a Windows test program: under Wine, with Wine's error lines
# on stderr, and the program's exit code said when it is not 0, so that a test
# that dies (at exit too) shows how.
wine_debug=${WINEDEBUG:--all}
case "$wine_debug" in *err*) ;; *) wine_debug="$wine_debug,err+all" ;; esac
# Without address-space randomisation: now and then a randomised layout puts
# something where Wine maps the shared user data, and the program never
# starts ("failed to map the shared user data").
WINEDEBUG=$wine_debug setarch "$(uname -m)" -R wine "$@"
status=$?
[ $status = 0 ] || printf 'wine: %s ended with exit code %d\n' "$(basename "$1")" "$status" >&2
exit $status
