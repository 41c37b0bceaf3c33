import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

// The client core (src/lib: desktop bridge, node and Hub clients) is a chunk of its own, "client-core",
// which the entry page preloads beside the main bundle. React goes into "react" so that the core, which
// creates contexts as it loads, never waits on a chunk that imports the core itself.
function clientCoreChunk(id: string): string | undefined {
  const path = id.replace(/\\/g, '/');
  if (/\/node_modules\/(react|react-dom|scheduler)\//.test(path)) return 'react';
  if (path.includes('/src/lib/')) return 'client-core';
  return undefined;
}

// Relative asset references: the desktop serves these files from its own custom origin, and a Hub may
// serve them under any base path.
export default defineConfig({
  base: './',
  plugins: [react()],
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
    setupFiles: ['./vitest.setup.ts'],
    // A cap for a test that hangs, not a speed check: under a full machine a jsdom test can take seconds.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
