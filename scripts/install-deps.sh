#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git locales
  libgtkmm-3.0-dev libsoup-3.0-dev nlohmann-json3-dev libmpv-dev libsecret-1-dev libssl-dev
  libmd4c-dev libmd4c-html0-dev libepoxy-dev libzip-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils dbus gnome-keyring fonts-inter fonts-noto-color-emoji poppler-utils clang-format openssl
  at-spi2-core libatspi2.0-dev
  libqrencode-dev zbar-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
