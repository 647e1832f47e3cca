// Where the page and its terminal are scrolled, in WebKitGTK: the page opens
// at its top and stays where the user puts it; only the terminal follows its
// last line, and only while the user has not scrolled it up.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pageScrolls, terminalView, watchPageScrolls } from './pageChecks';
import { startServe, type Serve } from './server';
import { Key, openWebKit, type WebKitBrowser } from './webdriver';
import { logLines, openPage, waitForLine, waitForStream } from './webkitPage';

let serve: Serve;
let browser: WebKitBrowser;

beforeAll(async () => {
  serve = await startServe();
  browser = await openWebKit();
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
});

const view = () => browser.evaluate(terminalView);

async function sendLines(count: number, tag: string) {
  const before = (await view()).lines;
  await serve.emit(
    Array.from({ length: count }, (_, i) => ({ event: 'operation://log', payload: { message: `${tag} ${i + 1}` } })),
  );
  await expect.poll(async () => (await view()).lines, { interval: 100 }).toBe(before + count);
}

/** Presses keys in the terminal and waits until its view stops moving (keyboard scrolls may glide). */
async function keysInTerminal(...keys: string[]) {
  await browser.evaluate(() => document.querySelector<HTMLElement>('.log-terminal')!.focus({ preventScroll: true }));
  await browser.press(...keys);
  let last = NaN;
  await expect
    .poll(
      async () => {
        const top = (await view()).top;
        const still = top === last;
        last = top;
        return still;
      },
      { interval: 150 },
    )
    .toBe(true);
}

describe('WebKitGTK: scrolling', () => {
  it.each([
    [1180, 860],
    [600, 900],
  ])('%ix%i: the page opens at its top and stays there while lines come', async (width, height) => {
    await browser.setViewport(width, height);
    try {
      await openPage(browser, serve);
      await waitForStream(browser, serve);
      expect(await browser.evaluate(() => document.documentElement.scrollHeight > window.innerHeight)).toBe(true);
      await browser.evaluate(watchPageScrolls);
      expect((await view()).pageY).toBe(0);
      await sendLines(120, 'Línea');
      const now = await view();
      expect(now.pageY).toBe(0);
      expect(await browser.evaluate(pageScrolls)).toEqual([]);
      expect(now.fromEnd).toBeLessThanOrEqual(2);
      expect(now.lastShown).toBe(true);
    } finally {
      await browser.setViewport(1180, 860);
    }
  });

  it('during a job the page stays where the user put it, and the terminal ends on the last line', async () => {
    await openPage(browser, serve);
    await waitForStream(browser, serve);
    await browser.evaluate(watchPageScrolls);
    await browser.evaluate(() => window.scrollTo(0, 300));
    await expect.poll(async () => (await view()).pageY, { interval: 100 }).toBe(300);
    await serve.standInJob(3_000);
    await waitForLine(browser, 'Operacion completada sin errores.', 60_000);
    const end = await view();
    expect(end.pageY).toBe(300);
    expect([...new Set(await browser.evaluate(pageScrolls))]).toEqual([300]);
    expect(end.fromEnd).toBeLessThanOrEqual(2);
    expect(end.lastShown).toBe(true);
    expect((await logLines(browser)).at(-1)).toBe('Operacion completada sin errores.');
  });

  it('a terminal scrolled up stays where it is; scrolled back to its end, it follows again', async () => {
    await openPage(browser, serve);
    await waitForStream(browser, serve);
    await sendLines(100, 'Antes');
    await browser.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const pageY = (await view()).pageY;
    expect(pageY).toBeGreaterThan(0);
    await keysInTerminal(Key.PageUp, Key.PageUp);
    const up = await view();
    expect(up.fromEnd).toBeGreaterThan(300);
    await sendLines(60, 'Mientras');
    const after = await view();
    expect(after.top).toBe(up.top);
    expect(after.lastShown).toBe(false);
    expect(after.pageY).toBe(pageY);

    await keysInTerminal(Key.End);
    expect((await view()).fromEnd).toBeLessThanOrEqual(2);
    await sendLines(30, 'Después');
    const back = await view();
    expect(back.fromEnd).toBeLessThanOrEqual(2);
    expect(back.lastShown).toBe(true);
    expect((await logLines(browser)).at(-1)).toBe('Después 30');
  });
});
