#!/usr/bin/env bash
# Prepares the CUPS queue of the printing test: "pos-prueba", a raw queue whose backend
# writes every job to /tmp/pos-cups/pos-prueba.prn. Starts the scheduler when it is not
# running. Needs root (CI runs it before the tests); the test skips itself without it.
set -euo pipefail
cd "$(dirname "$0")/.."

install -m 0700 scripts/cups/pos-archivo /usr/lib/cups/backend/pos-archivo
install -d -m 0755 /tmp/pos-cups

if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
    cupsd
    for _ in $(seq 100); do
        lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
fi
lpadmin -p pos-prueba -E -v pos-archivo:/tmp/pos-cups/pos-prueba.prn
lpstat -p pos-prueba
