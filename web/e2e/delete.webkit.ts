// Deleting the sources and scanning them for long paths in WebKitGTK, the
// engine of the Linux window.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readTree, removeTree, tempTree } from './helpers';
import { startServe, type Serve } from './server';
import { openWebKit, type WebKitBrowser } from './webdriver';
import { isDisabled, logLines, openPage, waitForLine } from './webkitPage';

let serve: Serve;
let browser: WebKitBrowser;
let root: string;

beforeAll(async () => {
  root = tempTree({ 'Arbol/a.txt': 'alpha', 'Arbol/sub/b.txt': 'beta', 'Guardar/c.txt': 'gamma' });
  serve = await startServe();
  browser = await openWebKit();
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  if (root) removeTree(root);
});

const VERDICT_OK = 'Operacion completada sin errores.';

async function addFolder(folder: string) {
  await serve.scriptDialogs([folder]);
  await browser.click(await browser.button('Agregar carpeta'));
  await waitForLine(browser, `Carpeta agregada: ${folder}`);
}

const chooseCalls = async (seen: number) => (await serve.dialogCalls()).slice(seen).filter((c) => c.kind === 'choose');

describe('WebKitGTK: deleting and scanning the sources', () => {
  it('Cancelar keeps everything; Eliminar removes the folder after the same question', async () => {
    await openPage(browser, serve);
    const keep = join(root, 'Guardar');
    await addFolder(keep);
    let seen = (await serve.dialogCalls()).length;
    await serve.scriptDialogs([1]);
    await browser.click(await browser.button('Eliminar definitivamente'));
    await expect.poll(async () => (await chooseCalls(seen)).length, { interval: 100 }).toBe(1);
    expect(await chooseCalls(seen)).toEqual([
      {
        kind: 'choose',
        options: {
          title: 'Ondaria',
          text: '¿Eliminar definitivamente 1 archivos y 1 carpetas (5 B)? No pasan por la papelera y no se puede deshacer.',
          buttons: ['Eliminar', 'Cancelar'],
          default: 1,
        },
      },
    ]);
    expect(readTree(keep)).toEqual({ 'c.txt': 'gamma' });
    expect(await isDisabled(browser, 'Eliminar definitivamente')).toBe(false);

    await openPage(browser, serve);
    const folder = join(root, 'Arbol');
    await addFolder(folder);
    seen = (await serve.dialogCalls()).length;
    await serve.scriptDialogs([0]);
    await browser.click(await browser.button('Eliminar definitivamente'));
    await waitForLine(browser, VERDICT_OK);
    expect((await chooseCalls(seen)).length).toBe(1);
    expect(existsSync(folder)).toBe(false);
    const lines = await logLines(browser);
    expect(lines.at(-2)).toMatch(/^Eliminados 2 archivos \(9 B\) en \d+:\d\d\.$/);
    expect(readTree(keep)).toEqual({ 'c.txt': 'gamma' });
  });

  it('a scan shows the longest paths and fills the short-access folder', async () => {
    await openPage(browser, serve);
    const source = join(root, 'Datos');
    let deep = source;
    while (deep.length < 200) deep = join(deep, 'carpeta-larga-'.padEnd(40, 'x'));
    mkdirSync(deep, { recursive: true });
    const file = join(deep, 'informe-'.padEnd(90, 'b') + '.pdf');
    writeFileSync(file, 'x');
    await addFolder(source);
    await browser.click(await browser.button('Analizar rutas largas'));
    await waitForLine(browser, VERDICT_OK);
    expect(await logLines(browser)).toContain(`Ruta larga (${file.length} caracteres): ${file}`);
    const shown = await browser.evaluate(() => [...document.querySelectorAll('.long-path-length')].map((e) => e.textContent));
    expect(shown).toEqual([String(file.length)]);
    await browser.click(await browser.button('Usar como carpeta profunda'));
    const folder = await browser.evaluate(() => document.querySelector<HTMLInputElement>('#virtual-folder')!.value);
    expect(file.startsWith(folder + '/')).toBe(true);
    await waitForLine(browser, `Carpeta para acceso corto: ${folder}`);
  });
});
