#!/usr/bin/env bash
# The page's toolchain, from the repository root or any folder:
#   interfaz.sh instalar          node_modules from ui/package-lock.json, only when missing or stale
#   interfaz.sh construir DIR     build the page into DIR (the asset set)
# Several build folders may run this at once: one at a time touches ui/.
set -euo pipefail

ui="$(cd "$(dirname "$0")/../ui" && pwd)"
cd "$ui"

instalar() {
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
}

exec 9>"$ui/.interfaz.lock"
flock 9

case "${1:-}" in
  instalar)
    instalar
    ;;
  construir)
    salida="${2:?interfaz.sh construir DIR}"
    instalar
    npx --no-install vite build --logLevel warn --outDir "$salida" --emptyOutDir
    ;;
  *)
    echo "uso: interfaz.sh instalar | construir DIR" >&2
    exit 2
    ;;
esac
