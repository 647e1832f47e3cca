// Where the page and its terminal are scrolled: the page opens at its top and
// stays where the user puts it; only the terminal follows its last line, and
// only while the user has not scrolled it up.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { openPage, waitForLine } from './helpers';
import { pageScrolls, terminalView, watchPageScrolls } from './pageChecks';
import { startServe, type Serve } from './server';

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

const view = () => page.evaluate(terminalView);

/** Sends `count` lines and waits until the terminal holds `total` lines. */
async function sendLines(count: number, tag: string) {
  const before = (await view()).lines;
  await serve.emit(
    Array.from({ length: count }, (_, i) => ({ event: 'operation://log', payload: { message: `${tag} ${i + 1}` } })),
  );
  await expect.poll(async () => (await view()).lines).toBe(before + count);
}

/** Wheels over the terminal and waits until its view stops moving. */
async function wheelTerminal(deltaY: number) {
  const box = (await page.locator('.log-terminal').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, deltaY);
  let last = NaN;
  await expect
    .poll(async () => {
      const top = (await view()).top;
      const still = top === last;
      last = top;
      return still;
    })
    .toBe(true);
}

describe('scrolling', () => {
  it.each([
    [1180, 860],
    [600, 900],
  ])('%ix%i: the page opens at its top and stays there while lines come', async (width, height) => {
    await page.setViewportSize({ width, height });
    await openPage(page, serve);
    expect(await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight)).toBe(true);
    await page.evaluate(watchPageScrolls);
    expect((await view()).pageY).toBe(0);
    await sendLines(120, 'Línea');
    const now = await view();
    expect(now.pageY).toBe(0);
    expect(await page.evaluate(pageScrolls)).toEqual([]);
    expect(now.fromEnd).toBeLessThanOrEqual(2);
    expect(now.lastShown).toBe(true);
    await page.setViewportSize({ width: 1180, height: 860 });
  });

  it('during a job the page stays where the user put it, and the terminal ends on the last line', async () => {
    await openPage(page, serve);
    await page.evaluate(watchPageScrolls);
    await page.evaluate(() => window.scrollTo(0, 300));
    await expect.poll(async () => (await view()).pageY).toBe(300);
    await serve.standInJob(3_000);
    await waitForLine(page, 'Operacion completada sin errores.', 60_000);
    const end = await view();
    expect(end.pageY).toBe(300);
    // Only the user's own scroll.
    expect([...new Set(await page.evaluate(pageScrolls))]).toEqual([300]);
    expect(end.fromEnd).toBeLessThanOrEqual(2);
    expect(end.lastShown).toBe(true);
    expect(await page.locator('.log-terminal .log-line').last().textContent()).toBe('Operacion completada sin errores.');
  });

  it('a terminal scrolled up stays where it is; scrolled back to its end, it follows again', async () => {
    await openPage(page, serve);
    await sendLines(100, 'Antes');
    // The user brings the terminal into view, then wheels over it.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const pageY = (await view()).pageY;
    expect(pageY).toBeGreaterThan(0);
    await wheelTerminal(-400);
    const up = await view();
    expect(up.fromEnd).toBeGreaterThan(300);
    await sendLines(60, 'Mientras');
    const after = await view();
    expect(after.top).toBe(up.top);
    expect(after.lastShown).toBe(false);
    expect(after.pageY).toBe(pageY);

    await wheelTerminal(100_000);
    expect((await view()).fromEnd).toBeLessThanOrEqual(2);
    await sendLines(30, 'Después');
    const back = await view();
    expect(back.fromEnd).toBeLessThanOrEqual(2);
    expect(back.lastShown).toBe(true);
    expect(await page.locator('.log-terminal .log-line').last().textContent()).toBe('Después 30');
  });
});
