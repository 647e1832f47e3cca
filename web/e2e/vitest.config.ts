import { defineConfig } from 'vitest/config';

// The real page in headless Chromium against a real ondaria-serve; one
// browser and one server at a time on a two-core machine.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
