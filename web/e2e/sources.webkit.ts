// The sources list's remove buttons and a typed destination, in WebKitGTK.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readTree, removeTree, tempTree } from './helpers';
import { startServe, type Serve } from './server';
import { Key, openWebKit, type WebKitBrowser } from './webdriver';
import { logLines, openPage, waitForLine } from './webkitPage';

let serve: Serve;
let browser: WebKitBrowser;
let root: string;

beforeAll(async () => {
  root = tempTree({ 'src/a.txt': 'alpha', 'src/b.txt': 'beta', 'src/c.txt': 'gamma' });
  serve = await startServe();
  browser = await openWebKit();
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  if (root) removeTree(root);
});

const rows = () => browser.evaluate(() => [...document.querySelectorAll('.source-item .source-path')].map((r) => r.textContent));
const focusedName = () => browser.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent?.trim());

describe('WebKitGTK: sources and a typed destination', () => {
  it('each row has a remove button reached by the keyboard and named after its row', async () => {
    await openPage(browser, serve);
    const [a, b, c] = ['a', 'b', 'c'].map((n) => join(root, `src/${n}.txt`));
    await serve.scriptDialogs([[a, b, c]]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${c}`);
    expect([await browser.role(await browser.find(`.source-remove[aria-label="Quitar ${b}"]`)), await browser.label(await browser.find(`.source-remove[aria-label="Quitar ${b}"]`))]).toEqual(['button', `Quitar ${b}`]);

    await browser.evaluate(() => [...document.querySelectorAll('button')].find((x) => x.textContent?.trim() === 'Limpiar')!.focus());
    await browser.press(Key.Tab, Key.Tab);
    expect(await focusedName()).toBe(`Quitar ${b}`);
    const before = (await logLines(browser)).length;
    const pageY = await browser.evaluate(() => window.scrollY);
    await browser.press(Key.Enter);
    await expect.poll(rows, { interval: 100 }).toEqual([a, c]);
    expect((await logLines(browser)).slice(before)).toEqual([`Origen quitado: ${b}`]);
    expect(await focusedName()).toBe(`Quitar ${c}`);
    expect(await browser.evaluate(() => window.scrollY)).toBe(pageY);
  });

  it('a relative destination is refused with a line; an absolute one typed is used as it is', async () => {
    await openPage(browser, serve);
    const a = join(root, 'src/a.txt');
    await serve.scriptDialogs([[a]]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${a}`);
    const type = async (text: string) => {
      await browser.evaluate(() => {
        const field = document.querySelector<HTMLInputElement>('#destination')!;
        field.focus();
        field.select();
      });
      await browser.press(...text, Key.Enter);
    };
    await type('copias');
    await waitForLine(
      browser,
      'Destino no válido: «copias» no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo /home/usuario/copia) o usa Examinar.',
    );
    const dest = join(root, 'tecleado');
    await type(dest);
    await waitForLine(browser, `Destino establecido: ${dest}`);
    await browser.click(await browser.button('Copiar'));
    await waitForLine(browser, 'Operacion completada sin errores.');
    expect(readTree(dest)).toEqual({ 'a.txt': 'alpha' });
  });
});
