// Pausar / Reanudar and the terminal's tools in WebKitGTK, the engine of the
// Linux window: a slow copy paused and resumed from the keyboard, then the
// failure lines alone, and the log saved through the save picker.
import { join } from 'node:path';
import { existsSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { removeTree, sparseWithData, tempTree } from './helpers';
import { slowReadsEnv, startServe, type Serve } from './server';
import { Key, openWebKit, type WebKitBrowser } from './webdriver';
import { logLines, openPage, waitForLine } from './webkitPage';

let serve: Serve;
let browser: WebKitBrowser;
let root: string;
let slow: string;

beforeAll(async () => {
  root = tempTree({ 'src/bueno.txt': 'uno', 'src/año.txt': 'dos', 'logs/': '' });
  slow = realpathSync(tempTree({}));
  serve = await startServe(slowReadsEnv(slow, 100));
  browser = await openWebKit();
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  if (root) removeTree(root);
  if (slow) removeTree(slow);
});

const header = () => browser.evaluate(() => document.querySelector('.progress-header span')!.textContent ?? '');
const pauseLabel = () =>
  browser.evaluate(() => document.querySelector('.progress-pause .stop-labels > :not([data-off])')?.textContent ?? '');
const places = () =>
  browser.evaluate(() =>
    ['.progress-pause', '.progress-stop'].map((css) => {
      // In its card: focusing a button may scroll the page.
      const button = document.querySelector(css)!;
      const a = button.getBoundingClientRect();
      const b = button.closest('.card')!.getBoundingClientRect();
      return `${Math.round(a.left - b.left)},${Math.round(a.top - b.top)},${Math.round(a.width)}x${Math.round(a.height)}`;
    }),
  );
const pausedOnServer = async () => (await serve.invoke<{ paused: boolean }>('get_operation_state')).paused;

describe('WebKitGTK: pause and the terminal tools', () => {
  it('Pausar and Reanudar from the keyboard hold and free the copy without moving', async () => {
    const big = join(slow, 'pausa.bin');
    sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
    const dest = join(root, 'dest-pausa');
    await openPage(browser, serve);
    await serve.scriptDialogs([[big], dest]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${big}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    await browser.click(await browser.button('Copiar'));
    try {
      await pausedAndResumed();
    } finally {
      // Whatever failed, the copy does not hold up the next case.
      await serve.invoke('cancel_operation');
    }
    await waitForLine(browser, 'Operacion finalizada con incidencias. Revisa el log.', 30_000);
    expect(existsSync(dest)).toBe(false);
  });

  async function pausedAndResumed() {
    await expect.poll(header, { interval: 50, timeout: 10_000 }).toBe('pausa.bin');
    const before = await places();

    // Focused and pressed with the keyboard alone.
    await browser.evaluate(() => document.querySelector<HTMLElement>('.progress-pause')!.focus());
    await browser.press(Key.Enter);
    await expect.poll(pauseLabel, { interval: 50 }).toBe('Reanudar');
    await expect.poll(pausedOnServer, { interval: 50 }).toBe(true);
    expect(await header()).toBe('En pausa');
    expect(await places()).toEqual(before);
    await browser.press(Key.Enter);
    await expect.poll(pauseLabel, { interval: 50 }).toBe('Pausar');
    await expect.poll(pausedOnServer, { interval: 50 }).toBe(false);
    await expect.poll(header, { interval: 50 }).toBe('pausa.bin');
    expect(await places()).toEqual(before);
  }

  it('Solo errores shows the failure lines alone; Guardar registro writes every line', async () => {
    const [good, gone, dest] = [join(root, 'src/bueno.txt'), join(root, 'src/año.txt'), join(root, 'dest-log')];
    await openPage(browser, serve);
    await serve.scriptDialogs([[good, gone], dest]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${gone}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    rmSync(gone);
    await browser.click(await browser.button('Copiar'));
    await waitForLine(browser, 'Operacion finalizada con incidencias. Revisa el log.');
    const all = await logLines(browser);

    await browser.click(await browser.find('.log-filter input'));
    await expect
      .poll(() => logLines(browser), { interval: 50 })
      .toEqual([
        `Error: no se pudo leer ${gone}`,
        'Error fatal: No such file or directory (os error 2)',
        'Operacion finalizada con incidencias. Revisa el log.',
      ]);
    await browser.click(await browser.find('.log-filter input'));
    await expect.poll(() => logLines(browser), { interval: 50 }).toEqual(all);

    const saved = join(root, 'logs/registro.txt');
    await serve.scriptDialogs([saved]);
    await browser.click(await browser.button('Guardar registro'));
    await waitForLine(browser, `Registro guardado en ${saved} (${all.length} lineas).`);
    expect(readFileSync(saved, 'utf8')).toBe(all.map((line) => line + '\n').join(''));
  });
});
