import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The back end embeds whatever lands in frontendDist: one page, one script,
// one style sheet and the two SVG files from public/.
export default defineConfig({
  plugins: [preact()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'frontendDist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
