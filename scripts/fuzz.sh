#!/usr/bin/env bash
# The fuzz targets of the readers of outside text (records, bridge requests, the HTTP
# requests of pos-ipc --http): built with
# clang's libFuzzer and the address and undefined-behaviour sanitizers, then run side by
# side for SECONDS each. Any finding, or a target that does not build, fails.
#   fuzz.sh BUILD_DIR [SECONDS]
# What it leaves, in BUILD_DIR/fuzz: the targets, one log each, the inputs of any finding.
set -uo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "${1:?fuzz.sh BUILD_DIR [SECONDS]}"
build="$(cd "$1" && pwd)"
segundos="${2:-60}"
# An input that takes longer is a finding. Beside other work at the idle priority the
# wall clock that libFuzzer times an input by runs on while the fuzzer waits for a core.
por_entrada="${FUZZ_SEGUNDOS_POR_ENTRADA:-10}"
dir="$build/fuzz"
mkdir -p "$dir/obj"

# Only the core sources each target reaches, so that the build takes seconds; the core's
# own build (g++) is not involved.
declare -A FUENTES=(
  [registros]="fuzz/registros_fuzz.cpp src/registros/marco.cpp src/json_texto.cpp"
  [solicitud]="fuzz/solicitud_fuzz.cpp src/shell/solicitud.cpp src/json_texto.cpp"
  [http]="fuzz/http_fuzz.cpp src/peticion_http.cpp"
)
# Libraries beyond the C++ runtime that a target's sources need (pkg-config --libs ...).
declare -A LIBRERIAS=(
  [registros]=""
  [solicitud]=""
  [http]=""
)
objetivos=(registros solicitud http)

CXX=/usr/bin/clang++
FLAGS=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$raiz/src" $(pkg-config --cflags nlohmann_json))

objeto() { echo "$dir/obj/$(tr '/' '_' <<<"${1%.cpp}").o"; }

# An object is kept while it is newer than this script and every file it included.
al_dia() {
  local obj="$1" dep
  [ -f "$obj" ] && [ -f "$obj.d" ] && [ "$obj" -nt "$raiz/scripts/fuzz.sh" ] || return 1
  for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$obj.d"); do
    [ -e "$dep" ] && [ ! "$dep" -nt "$obj" ] || return 1
  done
  return 0
}

# Each source once, all at the same time.
declare -A pids=()
for o in "${objetivos[@]}"; do
  for f in ${FUENTES[$o]}; do
    obj="$(objeto "$f")"
    [ -n "${pids[$f]:-}" ] && continue
    if al_dia "$obj"; then pids[$f]=0; continue; fi
    "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link -MMD -MF "$obj.d" -c "$raiz/$f" -o "$obj" \
      >"$obj.log" 2>&1 &
    pids[$f]=$!
  done
done
fallo_build=0
for f in "${!pids[@]}"; do
  [ "${pids[$f]}" -eq 0 ] && continue
  if ! wait "${pids[$f]}"; then
    rm -f "$(objeto "$f")"
    echo "fuzz: $f does not build:"
    head -20 "$(objeto "$f").log"
    fallo_build=1
  fi
done
[ "$fallo_build" -eq 0 ] || exit 1

for o in "${objetivos[@]}"; do
  objs=()
  for f in ${FUENTES[$o]}; do objs+=("$(objeto "$f")"); done
  # shellcheck disable=SC2086  # the libraries are words
  if ! "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "${objs[@]}" ${LIBRERIAS[$o]} -o "$dir/$o" \
      >"$dir/$o.link.log" 2>&1; then
    echo "fuzz: $o does not link:"
    head -20 "$dir/$o.link.log"
    exit 1
  fi
done

# The corpus grows in a copy: the tree's seeds stay as they are.
correr() {
  local o="$1"
  rm -rf "$dir/corpus-$o"
  rm -f "$dir/$o-"*
  cp -r "$raiz/fuzz/corpus/$o" "$dir/corpus-$o"
  "$dir/$o" -max_total_time="$segundos" -timeout="$por_entrada" -rss_limit_mb=2048 \
    -artifact_prefix="$dir/$o-" "$dir/corpus-$o" >"$dir/$o.log" 2>&1
}

declare -A corriendo=()
for o in "${objetivos[@]}"; do
  correr "$o" &
  corriendo[$o]=$!
done

fallidos=0
for o in "${objetivos[@]}"; do
  wait "${corriendo[$o]}"
  rc=$?
  if [ "$rc" -eq 0 ]; then
    corridas=$(grep -aoE 'Done [0-9]+ runs' "$dir/$o.log" | tail -1 | grep -oE '[0-9]+')
    echo "fuzz $o: ok, ${corridas:-?} inputs in ${segundos} s"
  else
    hallazgo=$(ls "$dir/$o-"* 2>/dev/null | head -1)
    # The sanitizer's summary; for a broken invariant, the target's own line before the signal.
    motivo=$(grep -a -m1 '^SUMMARY: ' "$dir/$o.log" | LC_ALL=C tr -c '[:print:]\n' '?')
    if [ -z "$motivo" ] || [[ "$motivo" == *"deadly signal"* ]]; then
      motivo=$(grep -a -B1 -m1 'ERROR: libFuzzer: deadly signal' "$dir/$o.log" | head -1 | LC_ALL=C tr -c '[:print:]\n' '?')
    fi
    echo "fuzz $o: FINDING (exit $rc) ${motivo:0:100}; input ${hallazgo:-not saved}, log $dir/$o.log"
    fallidos=$((fallidos + 1))
  fi
done
[ "$fallidos" -eq 0 ]
