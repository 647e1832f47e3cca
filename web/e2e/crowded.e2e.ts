// A local process that holds more keyless sockets open than the server has
// connection slots locks the page out of nothing: a connection takes a slot
// only once it has shown the key.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { button, openPage } from './helpers';
import { holdIdleSockets, startServe, type Serve } from './server';
import pageManifest from '../package.json';

let serve: Serve;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  serve = await startServe();
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
});

describe('a server crowded with idle keyless sockets', () => {
  it('the page opens, lists the drive letters and shows the about record', async () => {
    const closeIdle = await holdIdleSockets(serve, 600);
    try {
      await openPage(page, serve);
      await button(page, 'Acerca de').click();
      await expect.poll(() => page.locator('.about-modal').innerText()).toContain(pageManifest.version);
    } finally {
      closeIdle();
    }
  });
});
