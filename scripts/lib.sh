# Shared by the scripts: installs what is missing and builds.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the Debian packages among "$@" that are not installed yet.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_packages=(g++ cmake make libgtest-dev qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic)

# Configures and builds the build tree of the preset $1 (CMakePresets.json
# names each tree and its options), with the further CMake options "${@:2}".
build() {
  local preset=$1
  shift
  (cd "$top" && cmake --preset "$preset" "$@" > /dev/null && cmake --build --preset "$preset" -j "$(nproc)")
}
