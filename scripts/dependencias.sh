#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# This list is the one place where the project's system packages are named.
set -euo pipefail

PAQUETES=(
  cmake ninja-build g++ pkg-config make
  libsqlite3-dev nlohmann-json3-dev libsodium-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev
  libcups2-dev cups-daemon cups-client
  libssl-dev openssl
  clang libclang-rt-14-dev
  chromium xvfb xauth dbus-daemon sqlite3
)
# The machine's own Node.js, when it has one, is kept: Debian's only where node is missing.
command -v node >/dev/null 2>&1 || PAQUETES+=(nodejs npm)

faltan=()
for p in "${PAQUETES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done

if [ ${#faltan[@]} -eq 0 ]; then
  exit 0
fi

echo "Instalando: ${faltan[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${faltan[@]}"
