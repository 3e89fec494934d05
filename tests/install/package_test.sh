#!/bin/sh
# The Debian package and the desktop metadata as Debian's and freedesktop's checkers see them:
# lintian on the package (no error, no warning; /usr/games, compressed manual pages, copyright,
# changelog), the programs' hardening (when the build has it) as readelf shows it,
# appstreamcli on the AppStream metadata and desktop-file-validate on the menu entry. Exits 77
# (skipped) when a checker is not installed.
#   package_test.sh BUILD_DIR SOURCE_DIR [CPACK [HARDENED]]
set -eu
build=$1
source=$2
cpack=${3:-cpack}
hardened=${4:-1}
for tool in "$cpack" lintian appstreamcli desktop-file-validate dpkg-deb readelf; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/vantorel_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for f in ./usr/games/vantorel ./usr/games/pxtool ./usr/share/man/man6/vantorel.6.gz \
         ./usr/share/doc/vantorel/copyright ./usr/share/doc/vantorel/changelog.gz \
         ./usr/share/games/vantorel/INSTALLED; do
  grep -qx "$f" "$work/files" || { echo "missing from the package: $f"; exit 1; }
done
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
# Root or not, lintian's own remark about it is no finding.
grep -v 'running with root privileges' "$work/lintian.log" || true
if [ "$status" -ne 0 ] || grep -Eq '^(E|W): ' "$work/lintian.log"; then
  echo "lintian found errors or warnings (exit status $status)"
  exit 1
fi
# Lintian leaves missing hardening to informational notes: look at the programs themselves.
# Full RELRO (read-only relocations, bound at start), position-independent, the stack
# protector and the checked string and memory calls of _FORTIFY_SOURCE.
if [ "$hardened" = 1 ]; then
  dpkg-deb -x "$deb" "$work/root"
  for program in vantorel pxtool; do
    exe=$work/root/usr/games/$program
    readelf -lW "$exe" | grep -q GNU_RELRO || { echo "$program: no RELRO"; exit 1; }
    readelf -dW "$exe" | grep -q 'FLAGS.*BIND_NOW' || { echo "$program: no BIND_NOW"; exit 1; }
    readelf -dW "$exe" | grep -q 'FLAGS_1.*PIE' || { echo "$program: not PIE"; exit 1; }
    readelf --dyn-syms -W "$exe" | grep -q '__stack_chk_fail' ||
      { echo "$program: no stack protector"; exit 1; }
    readelf --dyn-syms -W "$exe" | grep -Eq '__[a-z]+_chk@' ||
      { echo "$program: no fortified calls"; exit 1; }
  done
fi
appstreamcli validate --no-net --pedantic "$build"/packaging/*.metainfo.xml
desktop-file-validate "$source/packaging/vantorel.desktop"
echo "package clean"
