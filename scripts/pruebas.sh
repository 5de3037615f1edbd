#!/usr/bin/env bash
# Every test: the core's (ctest), the page's (Vitest, the browser test included) and the
# fuzzing of the readers of outside text, then one summary line of all.
#   pruebas.sh BUILD_DIR [JOBS]
set -uo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?pruebas.sh BUILD_DIR}" && pwd)"
jobs="${2:-$(nproc)}"

# The fuzzers build and run beside every other test, at the idle priority: they take only the
# time the tests leave while they wait, and skew none of their timings. The same for the
# page's type check.
idle() { if command -v chrt >/dev/null && chrt --idle 0 true 2>/dev/null; then chrt --idle 0 "$@"; else nice -n 19 "$@"; fi; }
FUZZ_SEGUNDOS_POR_ENTRADA=60 idle "$raiz/scripts/fuzz.sh" "$build" >"$build/fuzz.log" 2>&1 &
pid_fuzz=$!
# The page's types are checked here, not in the build, so that a screen half written
# never stops the core's build.
(cd "$raiz/ui" && idle npx --no-install tsc --noEmit) >"$build/tipos.log" 2>&1 &
pid_tipos=$!

# Twice as many tests as cores: most of them wait; those that keep the cores busy claim
# more slots than one (CMakeLists.txt).
(cd "$build" && ctest --output-on-failure -j "$((jobs * 2))") | tee "$build/ctest.log"
rc_ctest=${PIPESTATUS[0]}
# "100% tests passed, 0 tests failed out of 57"
linea=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" | tail -1)
ctest_fallidas=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$linea")
ctest_total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$linea")
ctest_fallidas=${ctest_fallidas:-0}
ctest_total=${ctest_total:-0}
if [ "$rc_ctest" -ne 0 ] && [ "$ctest_fallidas" -eq 0 ]; then ctest_fallidas=1; fi

wait "$pid_tipos"
rc_tipos=$?
cat "$build/tipos.log"

# The page's tests in two lanes side by side: the files that slow Chromium's CPU down (it then
# mostly sleeps) one at a time in a lane of their own, the rest on the cores.
mapfile -t lentas < <(cd "$raiz/ui" && grep -rl 'setCPUThrottlingRate' pruebas --include='*.test.ts' | sort)
rm -f "$build/vitest.json" "$build/vitest-lentas.json"
excluir=()
for f in "${lentas[@]}"; do excluir+=(--exclude "$f"); done
if [ "${#lentas[@]}" -gt 0 ]; then
  (cd "$raiz/ui" && POS_IPC="$build/pos-ipc" npx --no-install vitest run "${lentas[@]}" --maxWorkers=1 \
    --reporter=default --reporter=json --outputFile="$build/vitest-lentas.json") >"$build/vitest-lentas.log" 2>&1 &
  pid_lentas=$!
fi
(cd "$raiz/ui" && POS_IPC="$build/pos-ipc" npx --no-install vitest run "${excluir[@]}" \
  --reporter=default --reporter=json --outputFile="$build/vitest.json")
rc_ui=$?
if [ "${#lentas[@]}" -gt 0 ]; then
  wait "$pid_lentas"
  rc_lentas=$?
  cat "$build/vitest-lentas.log"
  [ "$rc_lentas" -eq 0 ] || rc_ui=$rc_lentas
fi
read -r ui_pasadas ui_fallidas < <(node -e '
  let pasadas = 0, fallidas = 0;
  for (const f of process.argv.slice(1)) {
    try {
      const r = require(f);
      pasadas += r.numPassedTests;
      fallidas += r.numFailedTests + (r.numRuntimeErrorTestSuites || 0);
    } catch { fallidas += 1; }
  }
  console.log(pasadas, fallidas);' "$build/vitest.json" ${lentas[@]:+"$build/vitest-lentas.json"})
if [ "$rc_ui" -ne 0 ] && [ "$ui_fallidas" -eq 0 ]; then ui_fallidas=1; fi

# One check: every fuzz target runs its time without a finding.
wait "$pid_fuzz"
rc_fuzz=$?
cat "$build/fuzz.log"

tipos_fallidas=$(( rc_tipos == 0 ? 0 : 1 ))
fuzz_fallidas=$(( rc_fuzz == 0 ? 0 : 1 ))
pasadas=$((ctest_total - ctest_fallidas + ui_pasadas + 1 - fuzz_fallidas))
fallidas=$((ctest_fallidas + ui_fallidas + tipos_fallidas + fuzz_fallidas))
echo
echo "total: $pasadas passed, $fallidas failed"
[ "$fallidas" -eq 0 ]
