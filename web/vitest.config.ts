import { defineConfig } from 'vitest/config';

// Pure logic and handlers against an in-memory bridge; no browser needed.
export default defineConfig({
  test: {
    include: ['test/**/*.test.ts'],
    environment: 'node',
  },
});
