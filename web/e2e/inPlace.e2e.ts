// The page stays in place: a file dropped on it from outside (a real drag, as
// the browser gets it from the desktop) opens nothing, and the zoom keys, Ctrl
// + wheel and a touchpad pinch leave its scale alone.
import type { CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { logLines, openPage, removeTree, tempTree, waitForLine } from './helpers';
import { startServe, type Serve } from './server';

let serve: Serve;
let browser: Browser;
let page: Page;
let cdp: CDPSession;
const trees: string[] = [];

beforeAll(async () => {
  serve = await startServe();
  browser = await openBrowser();
  page = browser.page;
  cdp = await page.context().newCDPSession(page);
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  trees.forEach(removeTree);
});

/** The page still there with its event stream: a line sent now shows in its terminal. */
async function streamStillOpen(line: string) {
  await serve.emit([{ event: 'operation://log', payload: { message: line } }]);
  await waitForLine(page, line, 5_000);
}

const scale = () =>
  page.evaluate(() => ({ ratio: window.devicePixelRatio, viewport: window.visualViewport?.scale ?? 1 }));

describe('the page stays in place', () => {
  it.each([
    ['a file', (path: string) => ({ items: [], files: [path], dragOperationsMask: 1 | 2 | 16 })],
    ['text', () => ({ items: [{ mimeType: 'text/plain', data: 'C:\\Proyectos' }], dragOperationsMask: 1 | 2 | 16 })],
    [
      'a link',
      () => ({ items: [{ mimeType: 'text/uri-list', data: 'http://127.0.0.1:9/otra' }], dragOperationsMask: 1 | 2 | 16 }),
    ],
  ])('%s dropped from outside opens nothing and the stream goes on', async (what, data) => {
    const root = tempTree({ 'informe.txt': 'hola' });
    trees.push(root);
    await openPage(page, serve);
    const url = page.url();
    let navigations = 0;
    const counted = () => (navigations += 1);
    page.on('framenavigated', counted);
    const drag = data(`${root}/informe.txt`);
    for (const [type, x, y] of [
      ['dragEnter', 300, 300],
      ['dragOver', 600, 400],
      ['drop', 600, 400],
    ] as const) {
      await cdp.send('Input.dispatchDragEvent', { type, x, y, data: drag });
    }
    await page.waitForTimeout(500);
    page.off('framenavigated', counted);
    expect(navigations, `${what}: the page navigated`).toBe(0);
    expect(page.url()).toBe(url);
    await streamStillOpen(`Sigue aquí tras soltar ${what}`);
    expect((await logLines(page))[0]).toBe('Listo.');
  });

  it('zoom keys, Ctrl + wheel and a pinch leave the scale alone', async () => {
    await openPage(page, serve);
    const before = await scale();
    expect(before.viewport).toBe(1);
    // Which of them the page refused, seen from a listener after its own.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { refused: string[] }).refused = seen;
      window.addEventListener('keydown', (e) => e.defaultPrevented && seen.push(`${e.key}/${e.code}`));
      window.addEventListener('wheel', (e) => e.defaultPrevented && seen.push('wheel'), { passive: true });
    });
    const keys = ['Control+Equal', 'Control+Shift+Equal', 'Control+Minus', 'Control+Digit0', 'Control+NumpadAdd',
      'Control+NumpadSubtract', 'Control+Numpad0'];
    for (const key of keys) {
      await page.keyboard.press(key);
      expect(await scale(), key).toEqual(before);
    }
    await page.mouse.move(600, 400);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -240);
    await page.keyboard.up('Control');
    await page.waitForTimeout(300);
    expect(await scale(), 'Ctrl + wheel').toEqual(before);
    // A touchpad pinch: the engine sends it to the page as Ctrl + wheel first.
    await cdp.send('Input.synthesizePinchGesture', { x: 600, y: 400, scaleFactor: 2, gestureSourceType: 'mouse' });
    await page.waitForTimeout(300);
    expect(await scale(), 'pinch').toEqual(before);
    expect(await page.evaluate(() => (window as unknown as { refused: string[] }).refused)).toEqual(
      expect.arrayContaining(['=/Equal', '+/Equal', '-/Minus', '0/Digit0', '+/NumpadAdd', '-/NumpadSubtract', '0/Numpad0', 'wheel']),
    );
    // Plain typing is left alone.
    const refusedBefore = await page.evaluate(() => (window as unknown as { refused: string[] }).refused.length);
    await page.keyboard.press('Equal');
    await page.keyboard.press('Digit0');
    expect(await page.evaluate(() => (window as unknown as { refused: string[] }).refused.length)).toBe(refusedBefore);
    await streamStillOpen('Sigue aquí tras el zoom');
  });
});
