#!/usr/bin/env bash
# A drop-in DLL imports only Windows system DLLs and exports exactly the names
# its host looks for.   check_dll_boundary.sh FILE EXPORT...
set -euo pipefail
file=$1; shift
dump=$(x86_64-w64-mingw32-objdump -p "$file")
status=0

system_dlls='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|shlwapi|msvcrt|ws2_32|d2d1|dwrite|windowscodecs|imm32|winmm|version|ntdll|xinput1_4|uxtheme|dwmapi|bcrypt|crypt32|iphlpapi|comctl32|comdlg32|dxgi|d3d11|psapi|secur32|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r dll; do
  if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -qE "$system_dlls"; then
    echo "$file imports $dll, which is not a Windows system DLL"
    status=1
  fi
done < <(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$exports" != "$expected" ]; then
  echo "$file exports:"; printf '  %s\n' $exports
  echo "expected:"; printf '  %s\n' $expected
  status=1
fi
[ $status = 0 ] && echo "$file: system imports only; exports $(echo $expected)"
exit $status
