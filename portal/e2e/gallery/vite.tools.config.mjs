// The app's build plus the tools gallery page, for the browser tests of tools that no host route mounts
// yet: npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-<you> --emptyOutDir
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import base from '../../vite.config.ts';

export default mergeConfig(base, {
  build: {
    rollupOptions: {
      input: { tools: fileURLToPath(new URL('./tools.html', import.meta.url)) },
    },
  },
});
