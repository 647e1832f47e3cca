// Pausar / Reanudar on a real copy long enough to be paused (one large file,
// a hole but for a byte every 64 MiB, read slowly), and the terminal's own
// tools: "Solo errores" and "Guardar registro" into a real file.
import { mkdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import {
  ARTIFACTS,
  button,
  destinationBrowse,
  logLines,
  openPage,
  pickSourceAndDestination,
  readTree,
  removeTree,
  sparseWithData,
  tempTree,
  waitForLine,
} from './helpers';
import { slowReadsEnv, startServe, type Serve } from './server';

let serve: Serve;
let browser: Browser;
let page: Page;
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

const figures = () => page.locator('.progress-figures').allInnerTexts();
const header = () => page.locator('.progress-header').innerText();
const placeOf = (css: string) =>
  page.locator(css).evaluate((el) => {
    const a = el.getBoundingClientRect();
    const b = el.closest('.card')!.getBoundingClientRect();
    return `${Math.round(a.left - b.left)},${Math.round(a.top - b.top)},${Math.round(a.width)}x${Math.round(a.height)}`;
  });
const pausedOnServer = async () => (await serve.invoke<{ paused: boolean }>('get_operation_state')).paused;

async function startSlowCopy(name: string): Promise<string> {
  const root = tempTree({ 'dest/': '' });
  trees.push(root);
  const big = join(slow, name);
  sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
  const dest = join(root, 'dest');
  await serve.scriptDialogs([[big], dest]);
  await openPage(page, serve);
  await pickSourceAndDestination(page, { file: big }, dest);
  await button(page, 'Copiar').click();
  await expect.poll(figures, { timeout: 10_000 }).toHaveLength(1);
  return dest;
}

describe('pausing a job', () => {
  it('Pausar holds the copy, from the keyboard, and Reanudar lets it go on; nothing moves', async () => {
    const dest = await startSlowCopy('pausa.bin');
    const places = [await placeOf('.progress-pause'), await placeOf('.progress-stop')];
    // Reached from the keyboard: Tab from Pausar goes to Detener, Enter presses it.
    await button(page, 'Pausar').focus();
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toContain('Detener');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');

    await expect.poll(() => button(page, 'Reanudar').count()).toBe(1);
    await expect.poll(pausedOnServer).toBe(true);
    expect(await header()).toMatch(/^En pausa/);
    expect([await placeOf('.progress-pause'), await placeOf('.progress-stop')]).toEqual(places);
    await page.locator('.card', { has: page.locator('.progress-header') }).screenshot({ path: `${ARTIFACTS}/progress-paused.png` });
    // Held: the bar, its figures (speed and time left among them) stand
    // still through several of the page's one-second samples.
    const held = [await header(), await figures()];
    await page.waitForTimeout(2500);
    expect([await header(), await figures()]).toEqual(held);

    await page.keyboard.press('Enter');
    await expect.poll(() => button(page, 'Pausar').count()).toBe(1);
    await expect.poll(pausedOnServer).toBe(false);
    await expect.poll(header, { timeout: 10_000 }).not.toEqual(held[0]);
    expect(await header()).not.toMatch(/^En pausa/);
    expect([await placeOf('.progress-pause'), await placeOf('.progress-stop')]).toEqual(places);
    expect(await logLines(page)).toEqual(expect.arrayContaining(['Pausando la operación…', 'Reanudando la operación…']));

    await button(page, 'Detener').click();
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    expect(readTree(dest)).toEqual({});
  }, 40_000);

  it('Detener while paused stops the job', async () => {
    const dest = await startSlowCopy('pausa-y-detener.bin');
    await button(page, 'Pausar').click();
    await expect.poll(pausedOnServer).toBe(true);
    await button(page, 'Detener').click();
    await waitForLine(page, 'Operacion detenida por el usuario.');
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    expect(await button(page, 'Reanudar').count()).toBe(0);
    expect(await header()).not.toMatch(/^En pausa/);
    expect(await pausedOnServer()).toBe(false);
    expect(readTree(dest)).toEqual({});
  }, 40_000);
});

describe("the terminal's tools", () => {
  it('Solo errores shows the failure lines alone and loses none; Guardar registro writes them all', async () => {
    const root = tempTree({ 'src/bueno.txt': 'uno', 'src/año.txt': 'dos', 'dest/': '', 'logs/': '' });
    trees.push(root);
    const [good, gone, dest] = [join(root, 'src/bueno.txt'), join(root, 'src/año.txt'), join(root, 'dest')];
    await serve.scriptDialogs([[good, gone], dest]);
    await openPage(page, serve);
    await page.getByRole('button', { name: 'Agregar archivos' }).click();
    await waitForLine(page, `Archivo agregado: ${gone}`);
    await destinationBrowse(page).click();
    await waitForLine(page, `Destino establecido: ${dest}`);
    rmSync(gone);
    await button(page, 'Copiar').click();
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    const all = await logLines(page);
    // The size pass meets the missing file: the job fails before it copies anything.
    const failures = [
      `Error: no se pudo leer ${gone}`,
      'Error fatal: No such file or directory (os error 2)',
      'Operacion finalizada con incidencias. Revisa el log.',
    ];
    expect(all).toEqual(expect.arrayContaining(failures));

    const filter = page.getByRole('checkbox', { name: 'Solo errores' });
    await filter.check();
    await expect.poll(() => logLines(page)).toEqual(failures);
    await filter.uncheck();
    await expect.poll(() => logLines(page)).toEqual(all);

    // Saved where the picker says: every line, in order, one each.
    const saved = join(root, 'logs/registro de año.txt');
    await serve.scriptDialogs([saved]);
    const callsBefore = (await serve.dialogCalls()).length;
    await button(page, 'Guardar registro').click();
    await waitForLine(page, `Registro guardado en ${saved} (${all.length} lineas).`);
    expect((await serve.dialogCalls())[callsBefore]).toEqual({
      kind: 'save',
      options: { title: 'Guardar registro', default_name: 'registro-ondaria.txt' },
    });
    expect(readFileSync(saved, 'utf8')).toBe(all.map((line) => line + '\n').join(''));

    // Into a folder that is not there: the back end's text, and nothing else written.
    const nowhere = join(root, 'no-existe/registro.txt');
    await serve.scriptDialogs([nowhere]);
    await button(page, 'Guardar registro').click();
    await expect
      .poll(async () => (await logLines(page)).at(-1))
      .toMatch(new RegExp(`^No se pudo guardar el registro en ${nowhere.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: .* \\(os error \\d+\\)$`));
    // A cancelled picker saves nothing and says nothing.
    const lines = (await logLines(page)).length;
    await button(page, 'Guardar registro').click();
    await expect.poll(async () => (await serve.dialogCalls()).length).toBe(callsBefore + 3);
    expect((await logLines(page)).length).toBe(lines);
  }, 40_000);
});
