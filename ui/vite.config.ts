import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The host embeds the built files under fixed names (host/CMakeLists.txt lists them), so
// the output carries no content hashes; the executable is the cache key.
// The bundle runs as soon as it arrives instead of holding the end of parsing: WebKit
// paints nothing of a nearly empty page before parsing has ended, so with a deferred
// bundle the static loading line of index.html could only appear after the first render.
const runEntryWhenLoaded: Plugin = {
  name: 'tesmel-async-entry',
  transformIndexHtml: {
    order: 'post',
    handler: (html) => {
      const entry = '<script type="module" crossorigin';
      if (!html.includes(entry)) throw new Error(`index.html: no entry tag ${entry} to load async`);
      return html.replace(entry, '<script type="module" async crossorigin');
    },
  },
};

export default defineConfig({
  base: './',
  plugins: [react(), runEntryWhenLoaded],
  build: {
    outDir: process.env.TESMEL_UI_OUT_DIR || 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The machine is shared with other builds; a screen test may take seconds under load.
    testTimeout: 20000,
  },
});
