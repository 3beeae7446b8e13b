import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { pageDefines } from './vite.config';

// Development-only bundles that the engine checks load into a real browser or the WebKitGTK
// window: one classic script each (no module, so a test can run it as the body of a script it
// evaluates), never part of the program's page. The mode picks the bundle:
//   format-table  the table of the display formats and its runner (ZorvaneFormatTable)
//   gallery       every notice and dialog in the appearance of ?appearance= (ZorvaneGallery)
//   widget-gallery  the widget's scenes and their layout checks (ZorvaneWidgetGallery)
const entries: Record<string, { entry: string; name: string }> = {
  'format-table': { entry: 'tests/format/engine-entry.ts', name: 'ZorvaneFormatTable' },
  gallery: { entry: 'src/gallery/main.tsx', name: 'ZorvaneGallery' },
  'widget-gallery': { entry: 'src/gallery/widgetScenes.tsx', name: 'ZorvaneWidgetGallery' },
};

export default defineConfig(({ mode }) => {
  const bundle = entries[mode];
  if (!bundle) throw new Error(`vite.checks.config.ts: unknown mode ${mode}`);
  return {
    plugins: [react()],
    define: { ...pageDefines, 'process.env.NODE_ENV': JSON.stringify('production') },
    build: {
      outDir: 'dist-checks',
      emptyOutDir: false,
      target: 'es2022',
      assetsInlineLimit: 0,
      cssCodeSplit: false,
      lib: { entry: bundle.entry, formats: ['iife'], name: bundle.name, fileName: () => `${mode}.js`, cssFileName: mode },
    },
  };
});
