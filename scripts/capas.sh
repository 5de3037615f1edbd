#!/usr/bin/env bash
# Includes run only down: commands → subsystems → storage and records → platform.
# Fails, naming each line, when a lower layer includes one above it.
#   capas.sh [SRC_DIR]
set -uo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src" || exit 2

subsistemas='usuarios|catalogo|ventas|compras|inventario|reportes|nube'
arriba="comandos|$subsistemas|inicio\.hpp|frente_ipc\.hpp"
# folder: what it must never include
reglas=(
  "almacen:$arriba|estado|shell|ventana"
  "registros:$arriba|almacen|estado|shell|ventana"
  "plataforma:$arriba|almacen|registros|estado|shell|ventana"
  "shell:$arriba|estado|ventana"
  "estado:$arriba|shell|ventana"
)
for s in ${subsistemas//|/ }; do reglas+=("$s:comandos|inicio\.hpp|frente_ipc\.hpp|ventana"); done

fallas=0
for regla in "${reglas[@]}"; do
  carpeta=${regla%%:*}
  prohibido=${regla#*:}
  [ -d "$carpeta" ] || continue
  if hallado=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($prohibido)(/|\")" "$carpeta"); then
    while IFS= read -r linea; do
      echo "include hacia arriba: $linea"
    done <<<"$hallado"
    fallas=1
  fi
done
[ "$fallas" -eq 0 ] && echo "capas: todas las inclusiones van hacia abajo"
exit "$fallas"
