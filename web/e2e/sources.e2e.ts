// The sources list's own remove buttons and a destination typed or pasted
// into its field, through a real ondaria-serve.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { button, linesAfter, logLines, openPage, readTree, removeTree, tempTree, waitForLine } from './helpers';
import { startServe, type Serve } from './server';

let serve: Serve;
let browser: Browser;
let page: Page;
let root: string;

beforeAll(async () => {
  root = tempTree({ 'src/a.txt': 'alpha', 'src/b.txt': 'beta', 'src/c.txt': 'gamma' });
  serve = await startServe();
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  if (root) removeTree(root);
});

beforeEach(async () => {
  await openPage(page, serve);
});

const rows = () => page.locator('.source-item .source-path').allTextContents();
const focusedName = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent?.trim());

describe('the sources list', () => {
  it('each row has a remove button reached by the keyboard and named after its row', async () => {
    const [a, b, c] = ['a', 'b', 'c'].map((n) => join(root, `src/${n}.txt`));
    await serve.scriptDialogs([[a, b, c]]);
    await button(page, 'Agregar archivos').click();
    await waitForLine(page, `Archivo agregado: ${c}`);
    expect(await page.getByRole('button', { name: `Quitar ${b}`, exact: true }).count()).toBe(1);

    // From Limpiar, the next stops are the rows' buttons, in order.
    await button(page, 'Limpiar').focus();
    await page.keyboard.press('Tab');
    expect(await focusedName()).toBe(`Quitar ${a}`);
    await page.keyboard.press('Tab');
    expect(await focusedName()).toBe(`Quitar ${b}`);
    const before = (await logLines(page)).length;
    await page.keyboard.press('Enter');
    await expect.poll(rows).toEqual([a, c]);
    expect(await linesAfter(page, before)).toEqual([`Origen quitado: ${b}`]);
    // The keyboard stays in the list, on the row now in that place.
    expect(await focusedName()).toBe(`Quitar ${c}`);
    await page.keyboard.press('Space');
    await expect.poll(rows).toEqual([a]);
    expect(await focusedName()).toBe(`Quitar ${a}`);
    // Tab brings what it reaches into view; taking a row away moves nothing more.
    const pageY = await page.evaluate(() => window.scrollY);
    await page.keyboard.press('Enter');
    await expect.poll(rows).toEqual([]);
    expect(await page.locator('.item-list').first().innerText()).toBe('Todavia no hay origenes seleccionados.');
    expect(await focusedName()).toBe('Agregar archivos');
    expect(await page.evaluate(() => window.scrollY)).toBe(pageY);
  });
});

describe('a typed destination', () => {
  it('a relative path is refused with a line, and the job does not start; an absolute one is used as it is', async () => {
    const a = join(root, 'src/a.txt');
    await serve.scriptDialogs([[a]]);
    await button(page, 'Agregar archivos').click();
    await waitForLine(page, `Archivo agregado: ${a}`);
    const field = page.locator('#destination');

    await field.fill('copias/hoy');
    await field.press('Enter');
    await waitForLine(
      page,
      'Destino no válido: «copias/hoy» no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo /home/usuario/copia) o usa Examinar.',
    );
    const seen = (await serve.dialogCalls()).length;
    const before = (await logLines(page)).length;
    await button(page, 'Copiar').click();
    await expect.poll(async () => (await serve.dialogCalls()).slice(seen)).toEqual([
      {
        kind: 'message',
        message:
          'Destino no válido: «copias/hoy» no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo /home/usuario/copia) o usa Examinar.',
      },
    ]);
    expect(await linesAfter(page, before)).toEqual([]);

    // Pasted, then the field left: taken as it is, a folder that does not exist yet included.
    const dest = join(root, 'escrito a mano', 'nuevo');
    await field.fill(dest);
    await button(page, 'Copiar').focus();
    await waitForLine(page, `Destino establecido: ${dest}`);
    await button(page, 'Copiar').click();
    await waitForLine(page, 'Operacion completada sin errores.');
    expect(readTree(dest)).toEqual({ 'a.txt': 'alpha' });
    expect(await field.inputValue()).toBe(dest);
    // Examinar still sets it.
    const picked = join(root, 'src');
    await serve.scriptDialogs([picked]);
    await page.locator('.input-group').filter({ has: field }).getByRole('button', { name: 'Examinar' }).click();
    await waitForLine(page, `Destino establecido: ${picked}`);
    expect(await field.inputValue()).toBe(picked);
  });
});
