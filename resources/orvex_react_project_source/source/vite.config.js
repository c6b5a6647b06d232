import { defineConfig } from 'vite';

// JSX goes through esbuild's automatic runtime, so the starter needs no
// framework plugin. base './' keeps every asset address relative: the built
// site works from the preview folder's root and from any sub-folder of a host.
export default defineConfig({
  base: './',
  esbuild: {
    jsx: 'automatic',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
});
