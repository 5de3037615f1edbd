import { availableParallelism } from 'node:os';

import { defineConfig } from 'vitest/config';

// The build output is the asset set that the executable embeds: one script module, one
// stylesheet, the logo, the icon and the seven font files, loaded from the app's own origin
// only (the security policy allows no data: sources, so nothing is inlined).
export default defineConfig({
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    emptyOutDir: true,
  },
  server: { port: 1420, strictPort: true },
  test: {
    include: ['pruebas/**/*.test.ts', 'pruebas/**/*.test.tsx'],
    // Against hangs, not a measure: the longest scenarios take 20-30 s on CI's two cores beside
    // the other lanes.
    testTimeout: 60000,
    // Each browser test file runs a Chromium and a core of its own: more of them at once than
    // the machine has cores (CI has two) starve the page of the time its waits allow.
    maxWorkers: Math.max(1, Math.min(4, availableParallelism())),
    hookTimeout: 60000,
    // The browser tests wait on the core (PIN checks, sales): on a loaded machine its answers
    // take more than a second.
    expect: { poll: { timeout: 5000 } },
  },
});
