#!/usr/bin/env bash
# The menu entry that make run installs: valid for the desktop, and it starts the program
# it names also from a folder whose name holds characters the entry must escape.
#   entrada_test.sh ESCRITORIO_SH EJECUTABLE DESKTOP_FILE_VALIDATE
set -uo pipefail
escritorio="$1" ejecutable="$2" validar="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fallos=0
falla() { echo "FALLA: $*"; fallos=$((fallos + 1)); }

# The program's own entry, as make run installs it, with its icons.
XDG_DATA_HOME="$tmp/datos" "$escritorio" instalar "$ejecutable" >/dev/null || falla "instalar terminó con $?"
entrada="$tmp/datos/applications/com.mercavanti.pos.desktop"
"$validar" "$entrada" || falla "desktop-file-validate rechaza la entrada del programa"
grep -qx 'Name=Mercavanti POS' "$entrada" || falla "el nombre no es el de la ventana"
grep -qx "Exec=\"$(realpath "$ejecutable")\"" "$entrada" || falla "Exec no nombra el programa: $(grep ^Exec= "$entrada")"
for t in 32x32 128x128 256x256; do
  [ -s "$tmp/datos/icons/hicolor/$t/apps/com.mercavanti.pos.png" ] || falla "falta el icono $t"
done

# A folder with a space, quotes, a dollar, a backquote and a backslash: the desktop's own
# launcher (GLib's) runs what the entry names.
carpeta="$tmp/caja 1 \"\$x\` \\ 'y'"
mkdir -p "$carpeta"
printf '#!/bin/sh\necho "$0" > "%s/lanzado"\n' "$tmp" >"$carpeta/programa"
chmod +x "$carpeta/programa"
"$escritorio" entrada "$carpeta/programa" >"$tmp/raro.desktop" || falla "entrada terminó con $?"
"$validar" "$tmp/raro.desktop" || falla "desktop-file-validate rechaza la entrada de una carpeta con comillas"
gio launch "$tmp/raro.desktop" || falla "gio launch no lanzó la entrada"
for _ in $(seq 100); do [ -s "$tmp/lanzado" ] && break; sleep 0.1; done
[ "$(cat "$tmp/lanzado" 2>/dev/null)" = "$carpeta/programa" ] || falla "se lanzó '$(cat "$tmp/lanzado" 2>/dev/null)'"

# What no entry can hold is refused, with its reason, and nothing is written.
mkdir -p "$tmp/al 100%"
cp "$carpeta/programa" "$tmp/al 100%/programa"
if XDG_DATA_HOME="$tmp/otro" "$escritorio" instalar "$tmp/al 100%/programa" 2>"$tmp/error"; then
  falla "una ruta con % se aceptó"
fi
grep -q 'no puede tener saltos de línea ni "%"' "$tmp/error" || falla "sin motivo: $(cat "$tmp/error")"
[ ! -e "$tmp/otro" ] || falla "se instaló algo para una ruta con %"

[ "$fallos" -eq 0 ]
