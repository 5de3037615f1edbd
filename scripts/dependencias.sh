#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
# This list is the one place where the project's system packages are named, in two parts:
#   dependencias.sh programa   what building and running the program needs (make run)
#   dependencias.sh            that and what only the tests need (make test, CI)
set -euo pipefail

PROGRAMA=(
  cmake ninja-build g++ pkg-config make
  libsqlite3-dev nlohmann-json3-dev libsodium-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev libcups2-dev
  # The system's trust store, for the cloud over HTTPS.
  ca-certificates
)
# The machine's own Node.js, when it has one, is kept: Debian's only where node is missing.
command -v node >/dev/null 2>&1 || PROGRAMA+=(nodejs npm)

PRUEBAS=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # The fake cloud's HTTPS and its test CA.
  libssl-dev openssl
  # The printing test's CUPS queue (scripts/cups_prueba.sh).
  cups-daemon cups-client
  # The fuzzing of the readers of outside text.
  clang libclang-rt-14-dev
  # The browser tests and the window's tests: a display, a window manager, a session bus,
  # and a look at the windows through X.
  chromium xvfb xauth dbus-daemon matchbox-window-manager x11-utils sqlite3
  # The desktop entry, checked and started as the desktop's menu does.
  desktop-file-utils libglib2.0-bin
)

case "${1:-todo}" in
  programa) PAQUETES=("${PROGRAMA[@]}") ;;
  todo) PAQUETES=("${PROGRAMA[@]}" "${PRUEBAS[@]}") ;;
  *)
    echo "uso: dependencias.sh [programa]" >&2
    exit 2
    ;;
esac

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
