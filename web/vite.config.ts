import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { version } from './package.json';

// The page's version (the sample answer of the version call outside the shell) is the
// package's, so there is one place to change it.
export const pageDefines = { __PAGE_VERSION__: JSON.stringify(version) };

// The built page is packed into the program (web/CMakeLists.txt) and served from
// zorvane://localhost/, so every asset is addressed from the root.
export default defineConfig({
  base: '/',
  plugins: [react()],
  define: pageDefines,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    // Every page test lives under tests/, beside the helpers they share.
    include: ['tests/**/*.test.{ts,tsx}'],
    // Pure code runs in Node; a file that renders components asks for a DOM on its first line
    // (// @vitest-environment jsdom).
    environment: 'node',
    setupFiles: ['tests/setup.ts'],
    // Component tests with a DOM take a few seconds each on a busy machine (CTest runs the
    // window tests beside them); the default 5 s turned load into failures.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
