#!/usr/bin/env bash
# Builds the Debian package from a clone: installs the Debian packages the
# build needs (through sudo when not root), configures a Release build in
# build-deb/, builds it, runs cpack and prints the path of the .deb.
# JOBS sets the number of parallel build jobs (default: every core).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-deb"

# The compiler and Qt; rsvg-convert and help2man for the icons and the
# filter's manual page; dpkg-shlibdeps and file, which cpack runs to find the
# libraries the programs need.
PACKAGES=(build-essential cmake pkg-config qt6-base-dev libxcb1-dev libuchardet-dev libunistring-dev
          librsvg2-bin help2man gzip dpkg-dev file)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's hardening flags (stack protector, fortified functions, read-only
# relocations bound at start), as Debian's own package tools give them.
cd "$ROOT"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  -DQUIBEL_BUILD_TESTS=OFF -DQUIBEL_BUILD_BENCH=OFF -DQUIBEL_BUILD_FUZZ=OFF
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
rm -f "$BUILD"/quibel_*.deb
(cd "$BUILD" && cpack -G DEB)
deb=$(find "$BUILD" -maxdepth 1 -name 'quibel_*.deb')
[ -n "$deb" ] || { echo "cpack made no .deb" >&2; exit 1; }
echo "$deb"
