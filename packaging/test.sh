#!/bin/sh
# Checks of the install files: usage: test.sh BUILD_DIR VERSION
# BUILD_DIR is the top build folder, built; VERSION the project's version.
# The validators come from DESKTOP_FILE_VALIDATE, APPSTREAMCLI, GROFF and
# LINTIAN (default: found on PATH); LINTIAN checks the .deb that cpack makes
# from BUILD_DIR. Exit 77 (skipped) when all that ran passed but a
# validator was missing.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR VERSION" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
VERSION=$2
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
APP_ID=io.github.quibel.Quibel
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

tool() {  # tool VALUE NAME: the program to use, or nothing
  case $1 in
    '' ) command -v "$2" || true ;;
    *-NOTFOUND) ;;
    *) echo "$1" ;;
  esac
}
DESKTOP_FILE_VALIDATE=$(tool "${DESKTOP_FILE_VALIDATE:-}" desktop-file-validate)
APPSTREAMCLI=$(tool "${APPSTREAMCLI:-}" appstreamcli)
GROFF=$(tool "${GROFF:-}" groff)
LINTIAN=$(tool "${LINTIAN:-}" lintian)
DPKG_PARSECHANGELOG=$(command -v dpkg-parsechangelog || true)

passed=0
failed=0
skipped=0
check() {  # check NAME COMMAND...
  name=$1
  shift
  if "$@" >"$WORK/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok - $name"
  else
    failed=$((failed + 1))
    echo "FAILED - $name"
    sed 's/^/    /' "$WORK/out"
  fi
}
skip() {
  skipped=$((skipped + 1))
  echo "skip - $1"
}
silent() {  # silent COMMAND...: succeeds and prints nothing at all
  "$@" >"$WORK/said" 2>&1 || { cat "$WORK/said"; return 1; }
  [ ! -s "$WORK/said" ] || { cat "$WORK/said"; return 1; }
}

# The files as written.
if [ -n "$DESKTOP_FILE_VALIDATE" ]; then
  check "desktop entry: no error, no warning" \
    silent "$DESKTOP_FILE_VALIDATE" "$HERE/quibel.desktop"
else
  skip "desktop-file-validate not found"
fi
appstream_valid() {  # [validate-tree] FILE: valid, no error, warning or info line
  command=validate
  if [ "$1" = validate-tree ]; then command=$1; shift; fi
  "$APPSTREAMCLI" "$command" --no-net "$@" >"$WORK/as" 2>&1 || { cat "$WORK/as"; return 1; }
  ! grep -E '^[EWI]:' "$WORK/as"
}
if [ -n "$APPSTREAMCLI" ]; then
  check "metainfo: valid without the network" \
    appstream_valid "$HERE/$APP_ID.metainfo.xml"
else
  skip "appstreamcli not found"
fi
if [ -n "$GROFF" ]; then
  # The pages hold Japanese text (the window's labels, the filter's heading
  # prefixes): read as man-db reads a page for a UTF-8 terminal.
  for page in quibel.1 quibel-edit.1; do
    check "$page: no groff warning" silent "$GROFF" -k -Tutf8 -ww -man -z "$HERE/$page"
  done
  check "quibel-format.1 (help2man): no groff warning" \
    silent "$GROFF" -k -Tutf8 -ww -man -z "$BUILD/packaging/quibel-format.1"
else
  skip "groff not found"
fi

# One version and one history everywhere.
releases_match() {
  sed -n 's/^## \[\([0-9][0-9.]*\)\] - \([0-9-]*\)$/\1 \2/p' "$ROOT/CHANGELOG.md" >"$WORK/changelog"
  sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' \
    "$HERE/$APP_ID.metainfo.xml" >"$WORK/metainfo"
  diff "$WORK/changelog" "$WORK/metainfo" &&
    [ "$(head -n 1 "$WORK/changelog" | cut -d' ' -f1)" = "$VERSION" ]
}
check "CHANGELOG.md and metainfo list the same releases, the newest $VERSION" releases_match
check "quibel.1 names version $VERSION" grep -q "^\.TH QUIBEL 1 .*\"Quibel $VERSION\"" "$HERE/quibel.1"
check "quibel-edit.1 names version $VERSION" \
  grep -q "^\.TH QUIBEL-EDIT 1 .*\"Quibel $VERSION\"" "$HERE/quibel-edit.1"
check "quibel-format.1 names version $VERSION" \
  grep -q "^\.TH QUIBEL-FORMAT \"1\" .*\"quibel-format $VERSION\"" "$BUILD/packaging/quibel-format.1"

# The icons: each PNG file the size its folder says.
icons_sized() {
  for size in 16 22 24 32 48 64 128 256; do
    file "$BUILD/packaging/icons/hicolor/${size}x$size/apps/quibel.png" |
      grep -q "PNG image data, $size x $size," || { echo "not $size px"; return 1; }
  done
  file "$BUILD/packaging/quibel-32.png" | grep -q "PNG image data, 32 x 32,"
}
check "icons rendered at every size, quibel-32.png too" icons_sized

# The installed tree, as the package holds it.
DEST=$WORK/dest
cmake_install() {
  DESTDIR=$DEST cmake --install "$BUILD" --prefix /usr >/dev/null
}
check "cmake --install into a staging folder" cmake_install
installed() {
  missing=0
  while read -r path; do
    [ -f "$DEST/usr/$path" ] || { echo "missing: $path"; missing=1; }
  done <<EOF
bin/quibel-format
bin/quibel-edit
share/applications/quibel.desktop
share/metainfo/$APP_ID.metainfo.xml
share/icons/hicolor/scalable/apps/quibel.svg
share/icons/hicolor/16x16/apps/quibel.png
share/icons/hicolor/256x256/apps/quibel.png
share/man/man1/quibel.1.gz
share/man/man1/quibel-edit.1.gz
share/man/man1/quibel-format.1.gz
share/doc/quibel/copyright
share/doc/quibel/changelog.gz
share/doc/quibel/changelog.Debian.gz
share/lintian/overrides/quibel
share/vim/vimfiles/plugin/quibel.vim
share/emacs/site-lisp/quibel.el
EOF
  [ "$missing" -eq 0 ] && [ -x "$DEST/usr/bin/quibel-edit" ]
}
check "installed: programs, menu entry, metainfo, icons, pages, docs, editor files" installed
gzipped_as_built() {
  gzip -dc "$DEST/usr/share/man/man1/quibel.1.gz" | cmp - "$HERE/quibel.1" &&
    gzip -dc "$DEST/usr/share/man/man1/quibel-edit.1.gz" | cmp - "$HERE/quibel-edit.1" &&
    gzip -dc "$DEST/usr/share/man/man1/quibel-format.1.gz" |
    cmp - "$BUILD/packaging/quibel-format.1" &&
    gzip -dc "$DEST/usr/share/doc/quibel/changelog.gz" | cmp - "$ROOT/CHANGELOG.md" &&
    # -n: no name and no time stamp in the header (bytes 4 to 8 are zero).
    for f in "$DEST/usr/share/man/man1/"*.gz "$DEST/usr/share/doc/quibel/"changelog*.gz; do
      [ "$(od -An -tx1 -j3 -N5 "$f" | tr -d ' ')" = 0000000000 ] || { echo "$f"; return 1; }
    done
}
check "gzipped pages and changelog: the files as built, no name or time" gzipped_as_built
copyright_holds_license() {
  # The licence text after "License: Expat" in the second paragraph,
  # indented by one blank, "." for an empty line.
  awk 'seen && /^ / { print } /^License: Expat$/ { seen++ }' \
    "$DEST/usr/share/doc/quibel/copyright" |
    sed 's/^ //; s/^\.$//' >"$WORK/license"
  cmp "$WORK/license" "$ROOT/LICENSE"
}
check "copyright: the LICENSE text, in Debian's format" copyright_holds_license
if [ -n "$APPSTREAMCLI" ]; then
  check "installed tree: metainfo, menu entry and icon found together" \
    appstream_valid validate-tree "$DEST/usr"
fi

# changelog.Debian: one entry for each release of CHANGELOG.md, newest first,
# the version with the package's revision, the lines of the changes within
# 80 columns.
debian_changelog_entries() {
  gzip -dc "$DEST/usr/share/doc/quibel/changelog.Debian.gz" >"$WORK/changelog.Debian"
  sed -n 's/^## \[\([0-9][0-9.]*\)\] - .*$/quibel (\1-1) unstable; urgency=medium/p' \
    "$ROOT/CHANGELOG.md" >"$WORK/releases"
  grep '^quibel ' "$WORK/changelog.Debian" | diff "$WORK/releases" - &&
    ! grep -n '^  .\{79\}' "$WORK/changelog.Debian" &&
    [ "$(head -n 1 "$WORK/changelog.Debian")" = "quibel ($VERSION-1) unstable; urgency=medium" ]
}
check "changelog.Debian.gz: the releases of CHANGELOG.md, newest $VERSION-1" debian_changelog_entries
parse_changelog() {  # the parsed entries go nowhere; its warnings show
  "$DPKG_PARSECHANGELOG" -l "$WORK/changelog.Debian" --all >/dev/null
}
if [ -n "$DPKG_PARSECHANGELOG" ]; then
  # dpkg-parsechangelog warns on stderr about every line it cannot parse.
  check "changelog.Debian.gz: parsed by dpkg-parsechangelog without a warning" silent parse_changelog
else
  skip "dpkg-parsechangelog not found"
fi

# The package as cpack makes it, checked by lintian: no tag at all (the one
# the package overrides aside). Lintian's notice that it runs as root is no tag.
lintian_clean() {
  "${CPACK:-cpack}" -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/cpack" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; return 1; }
  deb=$(find "$WORK/cpack" -maxdepth 1 -name "quibel_${VERSION}-1_*.deb")
  [ -n "$deb" ] || { echo "cpack made no quibel_${VERSION}-1 package"; return 1; }
  "$LINTIAN" "$deb" >"$WORK/lintian" 2>&1 || { cat "$WORK/lintian"; return 1; }
  ! grep -v '^running with root privileges is not recommended!$' "$WORK/lintian"
}
if [ -n "$LINTIAN" ]; then
  check "the .deb: lintian reports nothing" lintian_clean
else
  skip "lintian not found"
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
