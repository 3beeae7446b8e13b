// Names the build defines (vite.config.ts).
declare const __PAGE_VERSION__: string;
