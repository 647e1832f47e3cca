import { defineConfig } from 'vitest/config';

// The main scenarios in WebKitGTK (MiniBrowser under WebKitWebDriver) against
// a real ondaria-serve; needs a display (the test script runs it in Xvfb).
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    include: ['e2e/**/*.webkit.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 180_000,
    hookTimeout: 60_000,
  },
});
