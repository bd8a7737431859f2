# Sourced by the other scripts: installs what the build needs and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUIBEL_BUILD_DIR:-$ROOT/build}"

# Debian packages the build, the tests and the screenshots need.
PACKAGES=(build-essential cmake pkg-config qt6-base-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev clang-format strace
          librsvg2-bin help2man vim-nox emacs-nox desktop-file-utils appstream groff-base file dpkg-dev lintian
          libxcb1-dev python3 fonts-ipafont-gothic xvfb xauth xclip xdotool weston wl-clipboard qt6-wayland
          libuchardet-dev libunistring-dev locales qt6-translations-l10n)

# The tests want Japanese weekday names from the C library's locale, in
# UTF-8 and in EUC-JP (a locale whose character set is not UTF-8).
ensure_japanese_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$' && locale -a 2>/dev/null | grep -qi '^ja_JP.euc-\?jp$' &&
    return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo sed -i 's/^# *\(ja_JP.EUC-JP EUC-JP\)/\1/' /etc/locale.gen
  $sudo locale-gen >/dev/null
}

install_missing() {
  ensure_packages
  ensure_japanese_locale
}

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  # Debian's own Python, which every user can run (not one in root's home).
  local python=()
  [ -x /usr/bin/python3 ] && python=(-DPython3_EXECUTABLE=/usr/bin/python3)
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${python[@]}" "$@" >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}
