// The page stays in place: a file, text or link dragged onto it from outside
// (a real drag, as the browser gets it from the desktop) opens nothing, and
// the zoom keys, Ctrl + wheel and a touchpad pinch leave its scale alone.
// Headless Chromium neither navigates on a refused drop nor zooms on keys or
// Ctrl + wheel, so for those the page's refusal itself is what is checked, as
// a listener after the page's own sees it; a pinch it does carry out.
import type { CDPSession, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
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
});

// Each case in a tab of its own: on a busy machine a refused drag can stay
// under way in the engine's tab, and then that tab takes no further drag or
// synthetic gesture.
beforeEach(async () => {
  page = await browser.context.newPage();
  cdp = await browser.context.newCDPSession(page);
});

afterEach(async () => {
  await page.close();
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
  expect((await logLines(page))[0]).toBe('Listo.');
}

/** Records, after the page's own listeners, each event of these types and whether the page refused it. */
async function recordRefusals(types: string[]) {
  await page.evaluate((types) => {
    const seen: string[] = [];
    (window as unknown as { seen: string[] }).seen = seen;
    for (const type of types) {
      window.addEventListener(
        type,
        (e) => {
          const key = e instanceof KeyboardEvent ? `${e.key}/${e.code}` : '';
          seen.push(`${type}${key ? ` ${key}` : ''}: ${e.defaultPrevented ? 'refused' : 'let through'}`);
        },
        { passive: true },
      );
    }
  }, types);
}
const recorded = () => page.evaluate(() => (window as unknown as { seen: string[] }).seen.splice(0));

/**
 * What `recorded` gathers from the first event on, once `quietMs` pass with
 * no new one (or `limitMs` in all): a busy machine may take well over a
 * second to deliver the first, and the rest come close behind it.
 */
async function eventsUntilQuiet(limitMs = 15_000, quietMs = 750) {
  const events: string[] = [];
  const start = Date.now();
  let lastNew = start;
  while (Date.now() - start < limitMs) {
    const fresh = await recorded();
    if (fresh.length > 0) {
      events.push(...fresh);
      lastNew = Date.now();
    } else if (events.length > 0 && Date.now() - lastNew >= quietMs) {
      break;
    }
    await page.waitForTimeout(50);
  }
  return events;
}

const scale = () =>
  page.evaluate(() => ({ ratio: window.devicePixelRatio, viewport: window.visualViewport?.scale ?? 1 }));

const MOVE_COPY_LINK = 1 | 2 | 16;

describe('the page stays in place', () => {
  it.each([
    ['a file', (path: string) => ({ items: [], files: [path], dragOperationsMask: MOVE_COPY_LINK })],
    ['text', () => ({ items: [{ mimeType: 'text/plain', data: 'C:\\Proyectos' }], dragOperationsMask: MOVE_COPY_LINK })],
    [
      'a link',
      () => ({ items: [{ mimeType: 'text/uri-list', data: 'http://127.0.0.1:9/otra' }], dragOperationsMask: MOVE_COPY_LINK }),
    ],
  ])('%s dropped from outside opens nothing and the stream goes on', async (what, data) => {
    const root = tempTree({ 'informe.txt': 'hola' });
    trees.push(root);
    await openPage(page, serve);
    const url = page.url();
    await recordRefusals(['dragover', 'drop']);
    let navigations = 0;
    const counted = () => (navigations += 1);
    page.on('framenavigated', counted);
    const drag = data(`${root}/informe.txt`);
    // Now and then, on a busy machine, the engine takes no notice of a whole
    // synthetic drag (not one event reaches the page): it is sent again.
    let seen: string[] = [];
    for (let attempt = 1; attempt <= 3 && seen.length === 0; attempt += 1) {
      // A drag the page refused may still be under way in the engine.
      await cdp.send('Input.dispatchDragEvent', { type: 'dragCancel', x: 0, y: 0, data: drag });
      for (const [type, x, y] of [
        ['dragEnter', 300, 300],
        ['dragOver', 600, 400],
        ['dragOver', 620, 410],
        ['drop', 620, 410],
      ] as const) {
        await cdp.send('Input.dispatchDragEvent', { type, x, y, data: drag });
      }
      seen = await eventsUntilQuiet(5_000);
    }
    page.off('framenavigated', counted);
    // Refused while it hovers, the drop never reaches the page.
    expect(seen.length, what).toBeGreaterThan(0);
    expect(new Set(seen), what).toEqual(new Set(['dragover: refused']));
    expect(navigations, what).toBe(0);
    expect(page.url()).toBe(url);
    await streamStillOpen(`Sigue aquí tras soltar ${what}`);
  });

  it('a drop that does reach the page, on any element, is refused', async () => {
    await openPage(page, serve);
    const refused = await page.evaluate(() =>
      ['.log-terminal', 'button', 'input', 'body'].map((selector) => {
        const drop = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
        document.querySelector(selector)!.dispatchEvent(drop);
        return drop.defaultPrevented;
      }),
    );
    expect(refused).toEqual([true, true, true, true]);
  });

  it('zoom keys, Ctrl + wheel and a pinch leave the scale alone; plain keys are let through', async () => {
    await openPage(page, serve);
    const before = await scale();
    expect(before).toEqual({ ratio: 1, viewport: 1 });
    await recordRefusals(['keydown', 'wheel']);
    const zoomKeys = [
      'Control+Equal',
      'Control+Shift+Equal',
      'Control+Minus',
      'Control+Digit0',
      'Control+NumpadAdd',
      'Control+NumpadSubtract',
      'Control+Numpad0',
    ];
    for (const key of zoomKeys) await page.keyboard.press(key);
    expect(await scale()).toEqual(before);
    expect((await recorded()).filter((line) => !line.startsWith('keydown Control/'))).toEqual([
      'keydown =/Equal: refused',
      'keydown Shift/ShiftLeft: let through',
      'keydown +/Equal: refused',
      'keydown -/Minus: refused',
      'keydown 0/Digit0: refused',
      'keydown +/NumpadAdd: refused',
      'keydown -/NumpadSubtract: refused',
      // Playwright's keypad has Num Lock off: that key is Insert, and Ctrl + Insert copies.
      'keydown Insert/Numpad0: let through',
    ]);

    await page.mouse.move(600, 400);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -240);
    await page.keyboard.up('Control');
    await page.mouse.wheel(0, 120);
    await expect.poll(async () => (await recorded()).filter((line) => line.startsWith('wheel'))).toEqual([
      'wheel: refused',
      'wheel: let through',
    ]);
    expect(await scale()).toEqual(before);

    // A touchpad pinch; the engine hands it to the page as Ctrl + wheel
    // first. Carried out, it would scale the view twofold; refused, the
    // synthetic gesture may never report its end, so it is not waited for:
    // its events are, until none has come for a while.
    void cdp
      .send('Input.synthesizePinchGesture', { x: 600, y: 400, scaleFactor: 2, gestureSourceType: 'mouse', relativeSpeed: 4000 })
      .catch(() => undefined);
    const pinch = await eventsUntilQuiet();
    expect(await scale()).toEqual(before);
    expect(pinch.length).toBeGreaterThan(0);
    expect(new Set(pinch)).toEqual(new Set(['wheel: refused']));

    await page.keyboard.press('Equal');
    await page.keyboard.press('Digit0');
    expect(await recorded()).toEqual(['keydown =/Equal: let through', 'keydown 0/Digit0: let through']);
    await streamStillOpen('Sigue aquí tras intentar el zoom');
  });
});
