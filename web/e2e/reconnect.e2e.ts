// A gap in the event stream: the server ends it and refuses a new one for a
// while, the job ends meanwhile, and the page, once it reconnects, asks for
// the job's state and shows the end it missed, each line once.
import { realpathSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import {
  button,
  logLines,
  openPage,
  pickSourceAndDestination,
  progressHeader,
  removeTree,
  tempTree,
  waitForLine,
} from './helpers';
import { slowReadsEnv, startServe, type Serve } from './server';
import { sparseCopy } from './sparseCopy';
import type { OperationState } from '../src/types';

let serve: Serve;
let browser: Browser;
let page: Page;
const trees: string[] = [];
// Where the job's sources go: the server reads them slowly.
let slowFolder: string;

beforeAll(async () => {
  slowFolder = realpathSync(tempTree({}));
  trees.push(slowFolder);
  serve = await startServe(slowReadsEnv(slowFolder, 100));
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await serve?.invoke('cancel_operation').catch(() => undefined);
  await browser?.close();
  await serve?.stop();
  trees.forEach(removeTree);
});

const jobState = () => serve.invoke<OperationState>('get_operation_state');

describe('a gap in the event stream', () => {
  it('the end of a job that fell into the gap shows once the page reconnects', async () => {
    const { root, src, dest } = sparseCopy(32, slowFolder);
    trees.push(root);
    await serve.scriptDialogs([src, dest]);
    await openPage(page, serve);
    await pickSourceAndDestination(page, { folder: src }, dest);
    await button(page, 'Copiar').click();
    await expect
      .poll(async () => (await logLines(page)).some((line) => line.startsWith('Procesado: ')), { timeout: 20_000 })
      .toBe(true);

    // The stream ends and stays refused while the job is stopped and ends.
    const reconnected = page.waitForResponse((r) => r.url().includes('/events') && r.status() === 200, { timeout: 30_000 });
    await serve.breakStreams(4000);
    await serve.invoke('cancel_operation');
    await expect.poll(async () => (await jobState()).running, { timeout: 20_000 }).toBe(false);
    const ended = await jobState();
    expect(ended.finished).toMatchObject({ success: false });
    // Nothing of the end reached the page: it still shows the job running.
    expect(await logLines(page)).not.toContain('Operacion finalizada con incidencias. Revisa el log.');
    expect(await button(page, 'Detener').count()).toBe(1);

    await reconnected;
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    const lines = await logLines(page);
    // Every line of the job once, as the back end has them, then the page's own two.
    const jobLines = lines.slice(lines.indexOf('Calculando tamano total...'), -2);
    expect(jobLines.filter((line) => line !== 'Deteniendo la operación…')).toEqual(ended.log);
    expect(lines.at(-2)).toMatch(/^Copiados? \d+ archivos? \(.+\) en \d+:\d\d\.$/);
    expect(await button(page, 'Detener').count()).toBe(0);
    expect(await button(page, 'Copiar').isDisabled()).toBe(false);
    expect((await progressHeader(page))[0]).toBe('Operación detenida');
  }, 90_000);
});
