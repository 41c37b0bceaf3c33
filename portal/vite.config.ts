import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { clientCoreChunk, dictionaryPreload, forgetMainGraph, katexWoff2Only } from './bundling/plugins';

// Relative asset references: the desktop serves these files from its own custom origin, and a Hub may
// serve them under any base path.
export default defineConfig({
  base: './',
  plugins: [react(), forgetMainGraph, dictionaryPreload, katexWoff2Only],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      input: {
        main: fileURLToPath(new URL('./index.html', import.meta.url)),
        bubble: fileURLToPath(new URL('./bubble.html', import.meta.url)),
      },
      output: { manualChunks: clientCoreChunk },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The scripts under e2e/ that are named *.bench.mjs drive a real browser and take their arguments from
    // `make bench`; run here without them they would measure the wrong build, or nothing.
    benchmark: { include: ['src/**/*.bench.{ts,tsx}'] },
    setupFiles: ['./vitest.setup.ts'],
    // A cap for a test that hangs, not a speed check: on a machine busy with other work a jsdom test that
    // takes a few seconds alone (the first of its file loads the lazy modules too) can take well over 30 s.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
