// The page from the keyboard and as screen readers get it, and its layout
// when the window narrows after a big job (the same cases run in WebKitGTK).
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { button, openPage, waitForLine } from './helpers';
import { backgroundInert, countDrawnLines, firstLineOf, lineAtViewTop, lineOffset, mostLinesDrawn, overflowingParts } from './pageChecks';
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

const focusedText = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.textContent?.trim() ?? '');
const dialog = () => page.getByRole('dialog', { name: 'Hecho para resolver, compartido para ayudar.' });

describe('about dialog from the keyboard', () => {
  it('opens with focus inside, keeps Tab there, closes on Escape and gives focus back', async () => {
    await openPage(page, serve);
    await button(page, 'Acerca de').focus();
    await page.keyboard.press('Enter');
    await dialog().waitFor();
    expect(await dialog().getAttribute('aria-modal')).toBe('true');
    await expect.poll(focusedText).toBe('Cerrar');
    expect(await page.evaluate(backgroundInert)).toBe(true);

    const walk: string[] = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      walk.push(await focusedText());
    }
    expect(walk).toEqual(['Ver en ondaria.app', 'Cerrar', 'Ver en ondaria.app', 'Cerrar', 'Ver en ondaria.app']);

    await page.keyboard.press('Escape');
    expect(await page.locator('.about-backdrop').count()).toBe(0);
    await expect.poll(focusedText).toBe('Acerca de');
    expect(await page.evaluate(() => document.querySelector<HTMLElement>('main.app-container')!.inert)).toBe(false);
  });

  it('a selection from the panel let go over the backdrop keeps it open; a click on the backdrop closes it', async () => {
    await openPage(page, serve);
    await button(page, 'Acerca de').click();
    await dialog().waitFor();
    // Measured once its entrance has played: a box taken mid-way moves away from the pointer.
    await page.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
          .map((a) => a.finished.catch(() => undefined)),
      ),
    );
    // In the paragraph's first line: its box's middle is the edge between its
    // two lines, where a press starts no selection.
    const line = await page.evaluate(firstLineOf, '.about-sub');
    await page.mouse.move(line.x, line.y);
    await page.mouse.down();
    await page.mouse.move(8, 8, { steps: 5 });
    await page.mouse.up();
    // Text was selected, and a press in the panel let go over the backdrop is not a click on it.
    expect(await page.evaluate(() => getSelection()!.toString())).toContain('Hecho para resolver');
    expect(await dialog().count()).toBe(1);

    await page.mouse.click(8, 8);
    expect(await dialog().count()).toBe(0);
    await expect.poll(focusedText).toBe('Acerca de');
  });
});

describe('roles and names', () => {
  it('chips are a named group with the selected one pressed; the bar tells its value; the terminal is a log', async () => {
    await openPage(page, serve);
    const strip = page.getByRole('group', { name: 'Letras libres sugeridas' });
    expect(await strip.getByRole('button', { name: 'Z:', pressed: true }).count()).toBe(1);

    await serve.emit([{ event: 'operation://progress', payload: { percent: 62.45, text: 'Copiando informe.pdf' } }]);
    const bar = page.getByRole('progressbar', { name: 'Progreso' });
    await expect.poll(() => bar.getAttribute('aria-valuenow')).toBe('62.45');
    expect(await bar.getAttribute('aria-valuetext')).toBe('62.5%');

    const terminal = page.getByRole('log', { name: 'Terminal' });
    expect(await terminal.getAttribute('aria-live')).toBe('polite');
    // A big job's lines are not read out one by one; its end is, once.
    await serve.standInJob(2_000);
    await waitForLine(page, 'Operacion completada sin errores.');
    expect(await terminal.getAttribute('aria-live')).toBe('off');
    expect(await page.getByRole('status').innerText()).toBe('Operacion completada sin errores.');
  });

  it('a path field shows its whole path on hover and focus', async () => {
    await openPage(page, serve);
    const deep = '/muy/larga/' + 'carpeta-con-un-nombre-largo/'.repeat(8) + 'fin';
    await serve.scriptDialogs([deep, deep]);
    await page.locator('.shortcut-grid').getByRole('button', { name: 'Examinar' }).click();
    await expect.poll(() => page.locator('#virtual-folder').getAttribute('title')).toBe(deep);
    await page.locator('.input-group').filter({ has: page.locator('#destination') }).getByRole('button').click();
    await expect.poll(() => page.locator('#destination').getAttribute('title')).toBe(deep);
    // Cut on screen, whole in the title: the field itself is unchanged.
    const field = page.locator('#destination');
    expect(await field.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
    expect(await field.inputValue()).toBe(deep);
    // The folder for a shortcut is only picked; the destination may be typed too.
    expect(await page.locator('#virtual-folder').getAttribute('readonly')).not.toBeNull();
    expect(await field.getAttribute('readonly')).toBeNull();
  });
});

describe('layout after a big job', () => {
  it('the page narrows with the window after 30,000 lines, down to the minimum width', async () => {
    await page.setViewportSize({ width: 1180, height: 860 });
    await openPage(page, serve);
    await serve.standInJob(30_000);
    await waitForLine(page, 'Operacion completada sin errores.', 120_000);
    expect(await page.locator('.log-terminal').getAttribute('data-lines')).toBe('30004');
    try {
      for (const width of [1100, 1000, 980]) {
        await page.setViewportSize({ width, height: 860 });
        await page.waitForTimeout(200);
        expect(await page.evaluate(overflowingParts), `${width} px`).toEqual([]);
      }
    } finally {
      await page.setViewportSize({ width: 1180, height: 860 });
    }
  });
});

describe('a big log', () => {
  it('keeps elements only for lines near view, and copies every line whatever is drawn', async () => {
    await openPage(page, serve);
    await page.evaluate(countDrawnLines);
    await serve.standInJob(30_000);
    await waitForLine(page, 'Operacion completada sin errores.', 120_000);
    // While lines pour in, only those in view and at the newest end are elements.
    expect(await page.evaluate(mostLinesDrawn)).toBeLessThan(1_000);
    await expect.poll(() => page.locator('.log-terminal .log-line').count(), { timeout: 10_000 }).toBeLessThan(3_000);
    expect(await page.locator('.log-block[data-folded]').count()).toBeGreaterThan(100);

    // Back to the top: the first lines are drawn again where they were.
    await page.locator('.log-terminal').evaluate((t) => t.scrollTo({ top: 0 }));
    await expect.poll(() => page.locator('.log-terminal .log-line').first().textContent()).toBe('Listo.');

    // From inside the first line to the end of the log, across blocks that hold no lines.
    const copied = await page.evaluate(() => {
      const terminal = document.querySelector('.log-terminal')!;
      const first = terminal.querySelector('.log-line')!.firstChild!;
      const range = document.createRange();
      range.setStart(first, 2);
      range.setEnd(terminal, terminal.childNodes.length);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
      return new Promise<string>((resolve) => {
        addEventListener('copy', (e) => resolve(e.clipboardData!.getData('text/plain')), { once: true });
        document.execCommand('copy');
      });
    });
    const lines = copied.split('\n');
    expect(lines).toHaveLength(30_004);
    expect(lines.slice(0, 3)).toEqual(['sto.', 'Calculando tamano total...', 'Procesado: C:\\datos\\proyecto\\carpeta-0\\archivo-0.txt']);
    expect(lines[20_001]).toBe('Procesado: C:\\datos\\proyecto\\carpeta-99\\archivo-19999.txt');
    expect(lines.slice(-2)).toEqual(['Operacion completada. Exitos: 30000, Errores: 0.', 'Operacion completada sin errores.']);
  });
});

describe('scrolling a big log', () => {
  it('drawing a block above the view leaves what is in view where it was', async () => {
    await page.setViewportSize({ width: 1180, height: 860 });
    await openPage(page, serve);
    // Lines that wrap to several rows, then short ones: blocks never drawn are
    // sized from the short lines seen last, far from their real height.
    const long = (i: number) => `Procesado: ${'carpeta con un nombre largo '.repeat(12)}${i}`;
    const lines = [...Array.from({ length: 1_500 }, (_, i) => long(i)), ...Array.from({ length: 1_000 }, (_, i) => `Procesado: corto ${i}`)];
    for (let i = 0; i < lines.length; i += 500) {
      await serve.emit(lines.slice(i, i + 500).map((message) => ({ event: 'operation://log', payload: { message } })));
    }
    await waitForLine(page, lines[lines.length - 1]);
    const terminal = page.locator('.log-terminal');
    // The page stays where it is as lines come: the user brings the terminal into view.
    await terminal.scrollIntoViewIfNeeded();
    // At rest, then straight to the top of a block far up in the long lines.
    await page.locator('.app-shell:not([data-streaming])').waitFor();
    await terminal.evaluate((t) => (t.scrollTop = (t.querySelector('[data-block="8"]') as HTMLElement).offsetTop));
    const settled = async () => {
      let before = await terminal.evaluate((t) => t.scrollTop);
      for (;;) {
        await page.waitForTimeout(150);
        const now = await terminal.evaluate((t) => t.scrollTop);
        if (now === before) return;
        before = now;
      }
    };
    await settled();
    // Upwards a step at a time: blocks above come near and are drawn at their
    // real height; the line that was at the top moves down by the step only.
    for (let step = 0; step < 8; step++) {
      const top = await page.evaluate(lineAtViewTop);
      expect(top, `step ${step}`).not.toBeNull();
      const before = (await page.evaluate(lineOffset, top!))!;
      await terminal.evaluate((t) => t.scrollBy({ top: -1_200 }));
      await settled();
      const after = (await page.evaluate(lineOffset, top!))!;
      expect(Math.abs(after - (before + 1_200)), `step ${step}: ${before} -> ${after}`).toBeLessThanOrEqual(2);
    }
  });
});
