// Detener and the figures under the bar, on a real copy long enough to be
// stopped: one large file that is a hole but for a byte every 64 MiB, which
// costs nothing to make, read slowly, so it streams progress for as long as
// the copy runs.
import { mkdirSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import {
  ARTIFACTS,
  button,
  holdCommand,
  linesAfter,
  logLines,
  openPage,
  pickSourceAndDestination,
  readTree,
  removeTree,
  sparseWithData,
  tempTree,
  waitForLine,
} from './helpers';
import { stopPlaces, watchStopButton } from './pageChecks';
import { slowReadsEnv, startServe, type Serve } from './server';

let serve: Serve;
let browser: Browser;
let page: Page;
// Reads of the job's sources here take long: a copy passes holes at once, so
// only its reads can make it last.
let slow: string;
const trees: string[] = [];

beforeAll(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  slow = realpathSync(tempTree({}));
  trees.push(slow);
  serve = await startServe(slowReadsEnv(slow, 100));
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  trees.forEach(removeTree);
});

// Read without waiting: the line is there only while a job runs.
const figures = () => page.locator('.progress-figures').allInnerTexts();
// Where the terminal sits in the page's layout, whatever is scrolled.
const terminalTop = () => page.locator('.log-terminal').evaluate((terminal: HTMLElement) => terminal.offsetTop);

describe('stopping a job', () => {
  it('Detener stops a running copy; bytes, speed and time left show while it runs', async () => {
    const root = tempTree({ 'dest/': '' });
    trees.push(root);
    const big = join(slow, 'grande.bin');
    sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
    const dest = join(root, 'dest');
    await serve.scriptDialogs([[big], dest]);
    await openPage(page, serve);
    await pickSourceAndDestination(page, { file: big }, dest);
    expect(await button(page, 'Detener').count()).toBe(0);
    expect(await figures()).toEqual([]);
    const before = (await logLines(page)).length;

    await button(page, 'Copiar').click();
    await expect
      .poll(figures, { timeout: 10_000 })
      .toEqual([expect.stringMatching(/^\d+,\d de 16,0 GB · [\d.]+(,\d)? (KB|MB|GB)\/s · quedan \d+:\d\d(:\d\d)? · 0 archivos$/)]);
    expect(await button(page, 'Detener').isEnabled()).toBe(true);
    const runningTop = await terminalTop();
    await page.locator('.card', { has: page.locator('.progress-header') }).screenshot({
      path: `${ARTIFACTS}/progress-running.png`,
    });

    // A call that fails says so and leaves the button to be pressed again.
    await page.route('**/ipc/cancel_operation', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('sin respuesta') }),
    );
    await button(page, 'Detener').click();
    await waitForLine(page, 'No se pudo detener la operación: sin respuesta');
    await expect.poll(() => button(page, 'Detener').isEnabled()).toBe(true);
    await page.unroute('**/ipc/cancel_operation');

    const release = await holdCommand(page, 'cancel_operation');
    await button(page, 'Detener').click();
    await expect.poll(() => button(page, 'Deteniendo…').isDisabled()).toBe(true);
    expect(await button(page, 'Detener').count()).toBe(0);
    await release();

    // The frame that shows the verdict moves nothing: the row under the bar
    // stays, emptied, until the stream goes quiet, and only then goes.
    const atVerdict = await page
      .waitForFunction(
        (verdict) => {
          const lines = document.querySelectorAll('.log-terminal .log-line');
          if (lines[lines.length - 1]?.textContent !== verdict) return null;
          const footer = document.querySelector('.progress-footer');
          const terminal = document.querySelector<HTMLElement>('.log-terminal')!;
          return { top: terminal.offsetTop, footerEnded: footer?.hasAttribute('data-ended') ?? 'gone' };
        },
        'Operacion finalizada con incidencias. Revisa el log.',
        { polling: 'raf' },
      )
      .then((found) => found.jsonValue());
    expect(atVerdict).toEqual({ top: runningTop, footerEnded: true });
    expect(await button(page, 'Detener').count()).toBe(0);
    await expect.poll(() => page.locator('.progress-footer').count()).toBe(0);
    expect(await terminalTop()).toBeLessThan(runningTop);
    await expect.poll(() => button(page, 'Deteniendo…').count()).toBe(0);
    expect(await button(page, 'Detener').count()).toBe(0);
    expect(await figures()).toEqual([]);
    expect(await button(page, 'Copiar').isEnabled()).toBe(true);

    const lines = await linesAfter(page, before);
    expect(lines[lines.length - 2]).toMatch(/^Copiados 0 archivos \([\d.]+,\d (MB|GB)\) en 0:\d\d\.$/);
    lines.splice(lines.length - 2, 1);
    expect(lines).toEqual([
      'Lanzando operacion copy.',
      'Calculando tamano total...',
      'Tamano total a procesar: 16384.00 MB',
      'Deteniendo la operación…',
      'No se pudo detener la operación: sin respuesta',
      'Deteniendo la operación…',
      'Operacion detenida por el usuario.',
      'Operacion completada. Exitos: 0, Errores: 0.',
      'Operacion finalizada con incidencias. Revisa el log.',
    ]);
    // The file in hand was abandoned whole: nothing half-written stays.
    expect(readTree(dest)).toEqual({});
    // Short: a failed run must not leave the copy writing gigabytes until the server stops.
  }, 30_000);

  // A stop goes past whatever else the page waits for: a question left open
  // and drive calls that hang, as they do with a dead network drive.
  it('Detener stops the job while a dialog is open and the drive calls hang', async () => {
    const root = tempTree({ 'dest/': '', 'hondo/': '' });
    trees.push(root);
    const big = join(slow, 'mientras-espera.bin');
    sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
    const [dest, deep] = [join(root, 'dest'), join(root, 'hondo')];
    await serve.scriptDialogs([[big], dest, { hold: true, then: deep }]);
    await openPage(page, serve);
    await pickSourceAndDestination(page, { file: big }, dest);
    await button(page, 'Copiar').click();
    await expect.poll(figures, { timeout: 10_000 }).toHaveLength(1);

    const callsBefore = (await serve.dialogCalls()).length;
    await page.locator('.shortcut-grid').getByRole('button', { name: 'Examinar' }).click();
    await expect.poll(async () => (await serve.dialogCalls()).length).toBe(callsBefore + 1);
    await serve.closeDriveGate(true);
    try {
      await button(page, 'Actualizar letras').click();
      await expect.poll(() => serve.drivesWaiting()).toBeGreaterThan(0);
      await button(page, 'Detener').click();
      await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
      // Both are still under way: the stop did not wait for them.
      expect(await serve.drivesWaiting()).toBeGreaterThan(0);
      expect(await logLines(page)).not.toContain(`Carpeta para acceso corto: ${deep}`);
      expect(readTree(dest)).toEqual({});
    } finally {
      await serve.closeDriveGate(false);
      await serve.releaseDialogs();
    }
    // And each still ends as it would have.
    await waitForLine(page, `Carpeta para acceso corto: ${deep}`);
    await expect.poll(() => serve.drivesWaiting()).toBe(0);
  }, 30_000);

  it('Detener stays in one place through the whole job, whatever the rows under the bar do', async () => {
    const root = tempTree({ 'dest/': '' });
    trees.push(root);
    // The header names the file in hand: a long name takes it over two lines.
    const name = 'informe trimestral de ventas y devoluciones '.repeat(5).slice(0, 240) + '.bin';
    const big = join(slow, name);
    sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
    const dest = join(root, 'dest');
    await serve.scriptDialogs([[big], dest]);
    await openPage(page, serve);
    await pickSourceAndDestination(page, { file: big }, dest);
    const headHeight = () =>
      page.locator('.card', { has: page.locator('.progress-header') }).locator('.section-head').evaluate((h) => h.getBoundingClientRect().height);
    const headBefore = await headHeight();
    await page.evaluate(watchStopButton);

    await button(page, 'Copiar').click();
    await expect.poll(figures, { timeout: 10_000 }).toHaveLength(1);
    await expect.poll(() => page.locator('.progress-header span').innerText()).toBe(name);
    const headerLines = await page.locator('.progress-header span').evaluate((el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expect(headerLines).toBeGreaterThanOrEqual(2);
    await page.locator('.card', { has: page.locator('.progress-header') }).screenshot({
      path: `${ARTIFACTS}/progress-long-text.png`,
    });
    const headWhileRunning = await headHeight();
    expect(headWhileRunning).toBe(headBefore);
    await button(page, 'Detener').click();
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    await expect.poll(() => page.locator('.progress-footer').count()).toBe(0);
    const seen = await page.evaluate(stopPlaces);
    expect(seen.frames).toBeGreaterThan(10);
    expect(seen.places).toHaveLength(1);
    // Gone again, it leaves the head as high as while it showed.
    expect(await button(page, 'Detener').count()).toBe(0);
    expect(await page.evaluate(stopPlaces)).toEqual(seen);
    expect(await page.locator('.progress-stop').count()).toBe(1);
    expect(await headHeight()).toBe(headWhileRunning);
    expect(readTree(dest)).toEqual({});
  }, 30_000);
});
