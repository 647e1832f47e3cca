// A gap in the event stream in WebKitGTK, the engine of the Linux window: the
// server ends the stream and refuses a new one for a while, the job ends
// meanwhile, and the page, once it reconnects, shows the end it missed.
import { realpathSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { removeTree, tempTree } from './helpers';
import { slowReadsEnv, startServe, type Serve } from './server';
import { sparseCopy } from './sparseCopy';
import { openWebKit, type WebKitBrowser } from './webdriver';
import { isDisabled, logLines, openPage, waitForLine } from './webkitPage';
import type { OperationState } from '../src/types';

let serve: Serve;
let browser: WebKitBrowser;
const trees: string[] = [];
// Where the job's sources go: the server reads them slowly.
let slowFolder: string;

beforeAll(async () => {
  slowFolder = realpathSync(tempTree({}));
  trees.push(slowFolder);
  serve = await startServe(slowReadsEnv(slowFolder, 100));
  browser = await openWebKit();
});

afterAll(async () => {
  await serve?.invoke('cancel_operation').catch(() => undefined);
  await browser?.close();
  await serve?.stop();
  trees.forEach(removeTree);
});

const jobState = () => serve.invoke<OperationState>('get_operation_state');
const VERDICT = 'Operacion finalizada con incidencias. Revisa el log.';

describe('WebKitGTK: a gap in the event stream', () => {
  it('the end of a job that fell into the gap shows once the page reconnects', async () => {
    const { root, src, dest } = sparseCopy(32, slowFolder);
    trees.push(root);
    await serve.scriptDialogs([src, dest]);
    await openPage(browser, serve);
    await browser.click(await browser.button('Agregar carpeta'));
    await waitForLine(browser, `Carpeta agregada: ${src}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    await browser.click(await browser.button('Copiar'));
    await expect
      .poll(async () => (await logLines(browser)).some((line) => line.startsWith('Procesado: ')), { timeout: 30_000, interval: 100 })
      .toBe(true);

    await serve.breakStreams(4000);
    await serve.invoke('cancel_operation');
    await expect.poll(async () => (await jobState()).running, { timeout: 20_000, interval: 100 }).toBe(false);
    const ended = await jobState();
    expect(ended.finished).toMatchObject({ success: false });
    expect(await logLines(browser)).not.toContain(VERDICT);
    expect(await isDisabled(browser, 'Copiar')).toBe(true);

    await waitForLine(browser, VERDICT, 30_000);
    const lines = await logLines(browser);
    expect(lines.slice(lines.indexOf('Calculando tamano total...'), -2)).toEqual(ended.log);
    expect(lines.at(-2)).toMatch(/^Copiados? \d+ archivos? \(.+\) en \d+:\d\d\.$/);
    expect(lines.filter((line) => line === VERDICT)).toHaveLength(1);
    expect(await isDisabled(browser, 'Copiar')).toBe(false);
    expect(await isDisabled(browser, 'Detener')).toBeNull();
  }, 120_000);
});
