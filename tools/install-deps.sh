#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its tools need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  clang lld
  libsdl2-dev libsdl2-mixer-dev
  zlib1g-dev libminizip-dev libpng-dev libjpeg-dev
  libogg-dev libtheora-dev libvorbis-dev libyuv-dev
  libcurl4-openssl-dev libtinyxml-dev rapidjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip tar python3 openssl xvfb xauth x11-utils imagemagick sox ffmpeg lua5.4
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
