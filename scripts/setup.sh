#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs
# need. Quick when everything is present: apt is only asked when a package
# is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtinyxml-dev libssl-dev openssl libpugixml-dev
  clang libclang-rt-14-dev lld clang-format ccache
  iproute2 procps
  libwxgtk3.2-dev xvfb xauth imagemagick x11-utils xdotool
  libsdl2-dev libfaad-dev libspandsp-dev libavcodec-dev libswscale-dev
  libx11-dev libxcb1-dev libxcb-shm0-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libjpeg62-turbo-dev libturbojpeg0-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
