#!/usr/bin/env bash
# The Windows packages under Wine: the zip holds the game, its data (byte for byte the Linux
# build's), the player's guide and the licence as plain text. The installer, clicked through
# on the screen, shows its pages and its finish page starts the game; installed silently for
# all users it fills Program Files, the Start menu, the desktop and the installed programs,
# and moves a bankroll that an older build left in the folder to %APPDATA%\marzelcd; installed
# silently for this user alone it goes to the user's Programs folder, where the game keeps its
# bankroll in %APPDATA%\marzelcd and writes nothing into its folder, an upgrade in place keeps
# that bankroll, and each uninstaller removes every file it installed and keeps the bankroll.
#
#   tests/windows/installer_test.sh LINUX_BUILD WINDOWS_BUILD [SCREENSHOT_DIR]
# WINEPREFIX and DISPLAY must be set (scripts/test-windows does it). With SCREENSHOT_DIR the
# installer's pages are kept there as page-N.png.
set -euo pipefail

linux_build=$(cd "$1" && pwd)
win_build=$(cd "$2" && pwd)
wine=${VANTOREL_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
mapfile -t data < "$linux_build/data-files.txt"
shots=${3:-}
work=$(mktemp -d /tmp/vantorel-installer.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The zip.
unzip -q "$win_build/vantorel-$version-win64.zip" -d "$work/zip"
zipped=$work/zip/vantorel-$version-win64
installed=(vantorel.exe pxtool.exe README.txt LICENSE.txt "${data[@]}")
for f in "${installed[@]}"; do
  [ -f "$zipped/$f" ] || fail "the zip has no $f"
done
# The guide is for players, in plain text: no Markdown, and it says where the bankroll lives.
grep -q "Where the bankroll lives" "$zipped/README.txt" || fail "README.txt is not the player's guide"
if grep -q -E '^#|\]\(|```' "$zipped/README.txt"; then fail "README.txt holds Markdown"; fi
grep -q "GNU GENERAL PUBLIC LICENSE" "$zipped/LICENSE.txt" || fail "LICENSE.txt is not the GPL"
for f in "${data[@]}"; do
  cmp -s "$linux_build/data/$f" "$zipped/$f" || fail "$f in the zip differs from the Linux data"
done
if x86_64-w64-mingw32-objdump -p "$zipped/vantorel.exe" | grep 'DLL Name' |
   grep -v -i -E 'KERNEL32|USER32|GDI32|WINMM|msvcrt' ; then
  fail "the game needs a DLL that Windows does not bring"
fi
echo "zip: game, player's guide, licence and the Linux data set; only system DLLs"

setup=$win_build/vantorel-$version-setup.exe
user=$("$wine" cmd /c echo %USERNAME% 2>/dev/null | tr -d '\r')
appdata=$WINEPREFIX/drive_c/users/$user/AppData/Roaming
bankroll=$appdata/marzelcd/slots.dat
programs=$WINEPREFIX/drive_c/Program\ Files/Vantorel
own_programs=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/Vantorel
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel'
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel'

# Waits for a condition (a shell command) for up to 20 s.
wait_for() {
  for _ in $(seq 1 100); do eval "$1" && return 0; sleep 0.2; done
  return 1
}

# The files of an install folder, apart from the uninstaller.
check_installed() {
  local dir=$1
  for f in uninstall.exe INSTALLED "${installed[@]}"; do
    [ -f "$dir/$f" ] || fail "the installer put no $f into $dir"
  done
  for f in "${data[@]}"; do
    cmp -s "$linux_build/data/$f" "$dir/$f" || fail "installed $f differs from the Linux data"
  done
  cmp -s "$zipped/vantorel.exe" "$dir/vantorel.exe" || fail "the installed game differs from the zip's"
}

# Runs an install's uninstaller and waits until it has finished: it copies itself away and
# returns at once, then removes the folder, the shortcuts and, last, its registry entry.
uninstall() {
  local dir=$1 key=$2
  "$wine" "$dir/uninstall.exe" /S
  wait_for '[ ! -e "$dir" ]' || fail "the uninstaller left $(ls "$dir" | tr '\n' ' ')"
  wait_for '! "$wine" reg query "$key" > /dev/null 2>&1' || fail "the uninstaller left its registry entry"
}

# The X window of the game, once it is mapped.
game_window() {
  local id=""
  for _ in $(seq 1 150); do
    id=$(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# The game's processes in this Wine prefix (other prefixes' games are not ours).
game_running() {
  for p in $(pgrep -f 'vantorel\.exe' || true); do
    { tr '\0' '\n' < "/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# Closes the game on its window with Esc and waits until its process has gone.
close_game() {
  local id=$1
  xdotool key --window "$id" Escape
  wait_for '! game_running' || fail "the game did not end after Esc"
}

# Starts the installed game the way its shortcut does (in its own folder), plays a three-coin
# spin when asked to, and closes it.
play_installed() {
  local dir=$1 spin=${2:-}
  (cd "$dir" && exec "$wine" "$dir/vantorel.exe" /M /S > "$work/game.log" 2>&1) &
  local id
  id=$(game_window) || fail "the installed game's window did not appear"
  if [ -n "$spin" ]; then
    sleep 2
    xdotool mousemove --window "$id" 320 300 key --window "$id" space
    sleep 1.5
    xdotool key --window "$id" 3
    sleep 9
  fi
  close_game "$id"
}

# --- The pages, clicked through with Enter -----------------------------------------------------
# Waits until the screen shows something other than the picture BEFORE and has stayed still for
# half a second (a progress page keeps moving), and keeps it as AFTER.
next_page() {
  local before=$1 after=$2 last=$work/last.png
  import -window root "$last"
  for _ in $(seq 1 120); do
    sleep 0.5
    import -window root "$after"
    if [ "$(compare -metric AE "$last" "$after" null: 2>&1 || true)" = "0" ] &&
       [ "$(compare -metric AE "$before" "$after" null: 2>&1 || true)" != "0" ]; then
      return 0
    fi
    cp "$after" "$last"
  done
  return 1
}

rm -rf "$appdata/marzelcd"
import -window root "$work/page-0.png"
"$wine" "$setup" > "$work/setup.log" 2>&1 &
pages=()
for page in 1 2 3 4 5 6; do
  next_page "$work/page-$((page - 1)).png" "$work/page-$page.png" ||
    fail "page $page of the installer did not appear after page $((page - 1))"
  pages+=("$work/page-$page.png")
  # Welcome, licence (I Agree), all users or one, folder, components (Install), finish (start
  # the game).
  xdotool key Return
done
[ -z "$shots" ] || { mkdir -p "$shots"; cp "${pages[@]}" "$shots/"; }
id=$(game_window) || fail "the finish page did not start the game"
check_installed "$programs"
[ -f "$WINEPREFIX/drive_c/users/Public/Desktop/Vantorel.lnk" ] || fail "no desktop shortcut for all users"
close_game "$id"
[ -f "$bankroll" ] || fail "the game started by the installer kept no bankroll in %APPDATA%\\marzelcd"
echo "installer pages: six pages, one after the other; the finish page started the game"

# --- All users, silently, over an older build's bankroll in the folder ------------------------
cp "$bankroll" "$work/older.dat"
mv "$bankroll" "$programs/slots.dat"
"$wine" "$setup" /S /AllUsers
wait_for '[ ! -e "$programs/slots.dat" ]' || fail "the bankroll an older build kept in the folder stayed there"
cmp -s "$work/older.dat" "$bankroll" || fail "the older build's bankroll did not move to %APPDATA%\\marzelcd"
check_installed "$programs"
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Vantorel
[ -f "$menu/Vantorel.lnk" ] || fail "no Start-menu shortcut"
"$wine" reg query "$machine_key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "no entry in the installed programs"
uninstall "$programs" "$machine_key"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
[ ! -e "$WINEPREFIX/drive_c/users/Public/Desktop/Vantorel.lnk" ] || fail "the uninstaller left the desktop shortcut"
cmp -s "$work/older.dat" "$bankroll" || fail "the uninstaller did not keep the bankroll"
echo "all users: Program Files, Start menu, desktop, installed programs; an older bankroll moved; uninstalled, bankroll kept"

# --- This user alone, silently; the game's bankroll; an upgrade in place ----------------------
rm -rf "$appdata/marzelcd"
"$wine" "$setup" /S /CurrentUser
wait_for '[ -f "$own_programs/uninstall.exe" ]' || fail "no install in the user's Programs folder"
check_installed "$own_programs"
[ ! -e "$programs" ] || fail "a per-user install wrote into Program Files"
"$wine" reg query "$user_key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "no entry in the user's installed programs"
ls "$own_programs" | LC_ALL=C sort > "$work/files-before"
play_installed "$own_programs" spin
[ -f "$bankroll" ] || fail "the installed game kept no bankroll in %APPDATA%\\marzelcd"
games=$(od -A n -t d4 -j 24 -N 4 "$bankroll" | tr -d ' ')
[ "$games" = "1" ] || fail "the bankroll holds $games games after one spin"
ls "$own_programs" | LC_ALL=C sort > "$work/files-after"
diff "$work/files-before" "$work/files-after" > /dev/null ||
  fail "the game wrote into its install folder: $(comm -13 "$work/files-before" "$work/files-after" | tr '\n' ' ')"
cp "$bankroll" "$work/played.dat"
"$wine" "$setup" /S
wait_for '"$wine" reg query "$user_key" > /dev/null 2>&1' || fail "the upgrade lost the user's entry"
[ ! -e "$programs" ] || fail "the upgrade of a per-user install went to Program Files"
check_installed "$own_programs"
play_installed "$own_programs"
cmp -s "$work/played.dat" "$bankroll" || fail "the upgrade did not keep the bankroll"
uninstall "$own_programs" "$user_key"
cmp -s "$work/played.dat" "$bankroll" || fail "the uninstaller did not keep the bankroll"
echo "this user: Programs folder, bankroll in %APPDATA%\\marzelcd and nothing in the folder, upgraded in place, uninstalled, bankroll kept"
