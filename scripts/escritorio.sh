#!/usr/bin/env bash
# The program's entry in the desktop's menu (an XDG desktop entry) with its icons:
#   escritorio.sh entrada EJECUTABLE    the entry for EJECUTABLE, on standard output
#   escritorio.sh instalar EJECUTABLE   the entry and the icons for the user who runs it, in
#                                       ${XDG_DATA_HOME:-~/.local/share}/applications and icons/hicolor
# Per user, as the data folder is: the menu starts the program for the same account, on the
# same pos.db, as make run does.
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
# The application identifier: the desktop matches the running window to its entry by it.
readonly ID=com.mercavanti.pos

# EJECUTABLE as one argument of the key Exec: in double quotes, with what is special inside
# them escaped, then every backslash doubled (the file's own escape).
argumento_exec() {
  local a="$1"
  a="${a//\\/\\\\}"
  a="${a//\"/\\\"}"
  a="${a//\`/\\\`}"
  a="${a//\$/\\\$}"
  a="\"$a\""
  printf '%s' "${a//\\/\\\\}"
}

entrada() {
  local ejecutable
  ejecutable="$(realpath "$1")"
  # A line break cannot stand in an entry; a "%" is written "%%" there, which GLib's menus
  # then look for as it stands and hide the entry.
  if [[ "$ejecutable" == *[$'\n\r%']* ]]; then
    echo "escritorio.sh: la ruta del programa no puede tener saltos de línea ni \"%\" en el menú: $ejecutable" >&2
    exit 2
  fi
  cat <<ENTRADA
[Desktop Entry]
Type=Application
Version=1.4
Name=Mercavanti POS
GenericName=Punto de venta
Comment=Caja y punto de venta del almacén
Exec=$(argumento_exec "$ejecutable")
Icon=$ID
Terminal=false
Categories=Office;Finance;
Keywords=caja;venta;boleta;almacén;
StartupNotify=true
StartupWMClass=Mercavanti-pos
X-GNOME-SingleWindow=true
ENTRADA
}

instalar() {
  local datos="${XDG_DATA_HOME:-$HOME/.local/share}"
  local iconos="$datos/icons/hicolor"
  local texto
  texto="$(entrada "$1")"
  install -d "$datos/applications"
  install -D -m 0644 "$raiz/config/icons/32x32.png" "$iconos/32x32/apps/$ID.png"
  install -D -m 0644 "$raiz/config/icons/128x128.png" "$iconos/128x128/apps/$ID.png"
  install -D -m 0644 "$raiz/config/icons/128x128@2x.png" "$iconos/256x256/apps/$ID.png"
  # Written beside it and renamed: the menu never reads half an entry.
  printf '%s\n' "$texto" >"$datos/applications/.$ID.desktop.nuevo"
  mv -f "$datos/applications/.$ID.desktop.nuevo" "$datos/applications/$ID.desktop"
  echo "Entrada del menú: $datos/applications/$ID.desktop"
}

case "${1:-}" in
  entrada) entrada "${2:?escritorio.sh entrada EJECUTABLE}" ;;
  instalar) instalar "${2:?escritorio.sh instalar EJECUTABLE}" ;;
  *)
    echo "uso: escritorio.sh entrada EJECUTABLE | instalar EJECUTABLE" >&2
    exit 2
    ;;
esac
