#!/usr/bin/env bash
# The Windows packages: the zip holds the game, its data (byte for byte the Linux build's) and
# the README; the installer, run silently under Wine, puts the same into Program Files with a
# Start-menu shortcut and an entry in the installed programs, and its uninstaller takes them
# away again.
#
#   tests/windows/installer_test.sh LINUX_BUILD WINDOWS_BUILD
# WINEPREFIX must be set (scripts/test-windows does it).
set -euo pipefail

linux_build=$(cd "$1" && pwd)
win_build=$(cd "$2" && pwd)
wine=${VANTOREL_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
data=(slots.gxi vantor.gxi car.FLC car2.FLC chachafm.mid happyfm.mid)
work=$(mktemp -d /tmp/vantorel-installer.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The zip.
unzip -q "$win_build/vantorel-$version-win64.zip" -d "$work/zip"
zipped=$work/zip/vantorel-$version-win64
for f in vantorel.exe pxtool.exe README.txt "${data[@]}"; do
  [ -f "$zipped/$f" ] || fail "the zip has no $f"
done
for f in "${data[@]}"; do
  cmp -s "$linux_build/data/$f" "$zipped/$f" || fail "$f in the zip differs from the Linux data"
done
if x86_64-w64-mingw32-objdump -p "$zipped/vantorel.exe" | grep 'DLL Name' |
   grep -v -i -E 'KERNEL32|USER32|GDI32|WINMM|msvcrt' ; then
  fail "the game needs a DLL that Windows does not bring"
fi
echo "zip: game, README and the Linux data set; only system DLLs"

# The installer.
"$wine" "$win_build/vantorel-$version-setup.exe" /S
dir=$WINEPREFIX/drive_c/Program\ Files/Vantorel
for _ in $(seq 1 100); do [ -f "$dir/uninstall.exe" ] && break; sleep 0.2; done
for f in vantorel.exe pxtool.exe uninstall.exe README.txt INSTALLED "${data[@]}"; do
  [ -f "$dir/$f" ] || fail "the installer put no $f into Program Files"
done
for f in "${data[@]}"; do
  cmp -s "$linux_build/data/$f" "$dir/$f" || fail "installed $f differs from the Linux data"
done
cmp -s "$zipped/vantorel.exe" "$dir/vantorel.exe" || fail "the installed game differs from the zip's"
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Vantorel
[ -f "$menu/Vantorel.lnk" ] || fail "no Start-menu shortcut"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel'
"$wine" reg query "$key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "no entry in the installed programs"
echo "installer: Program Files, Start-menu shortcut, installed-programs entry"

# The uninstaller copies itself away and removes the installation from there.
"$wine" "$dir/uninstall.exe" /S
for _ in $(seq 1 100); do [ -e "$dir" ] || break; sleep 0.2; done
[ ! -e "$dir" ] || fail "the uninstaller left $(ls "$dir" | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
if "$wine" reg query "$key" > /dev/null 2>&1; then fail "the uninstaller left its registry entry"; fi
echo "uninstaller: everything removed"
