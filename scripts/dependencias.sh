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
# The page's build tool (Vite) needs Node.js 20.19 or newer. The machine's own Node.js is kept
# when it is new enough; otherwise Debian's npm (Debian 12 has Node.js 18) brings a newer
# Node.js from the npm registry, into /usr/local/bin.
node_basta() {
  command -v node >/dev/null 2>&1 &&
    node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'
}
node_basta || PROGRAMA+=(nodejs npm)

PRUEBAS=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # The fake cloud's HTTPS and its test CA.
  libssl-dev openssl
  # The printing test's CUPS queue (scripts/cups_prueba.sh).
  cups-daemon cups-client
  # The fuzzing of the readers of outside text.
  clang libclang-rt-14-dev
  # The browser tests and the window's tests: a display, a window manager, a session bus,
  # a look at the windows through X, and keys typed into them as a scanner types.
  chromium xvfb xauth dbus-daemon matchbox-window-manager x11-utils xdotool sqlite3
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

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

if [ ${#faltan[@]} -gt 0 ]; then
  echo "Instalando: ${faltan[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi

if ! node_basta; then
  echo "Instalando: Node.js 22 (npm: node@22), el de Debian es $(node --version)"
  $SUDO npm install -g --no-audit --no-fund --loglevel=error node@22
  hash -r
  node_basta || { echo "dependencias.sh: Node.js $(node --version) sigue siendo anterior a 20.19 (¿/usr/local/bin en PATH?)" >&2; exit 1; }
fi
