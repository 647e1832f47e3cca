// A reload while a job runs: the page asks the back end for the job and
// shows it running, its earlier lines included, until its end. Sixty-four
// files of 256 MiB (16 GiB, holes but for a byte every 64 MiB), read slowly,
// copy for many seconds and finish a file, and so write a line, every
// fraction of a second: lines
// arrive while the page waits for the job's state, and each must show once.
import { mkdirSync, readdirSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import {
  button,
  holdCommand,
  logLines,
  openPage,
  pickSourceAndDestination,
  progressHeader,
  removeTree,
  sparseWithData,
  tempTree,
  waitForLine,
} from './helpers';
import { slowReadsEnv, startServe, type Serve } from './server';
import type { OperationState } from '../src/types';

let serve: Serve;
let browser: Browser;
let page: Page;
// Reads of the job's sources here take long: a copy passes holes at once, so
// only its reads can make it last.
let slow: string;
const trees: string[] = [];

beforeAll(async () => {
  slow = realpathSync(tempTree({}));
  trees.push(slow);
  serve = await startServe(slowReadsEnv(slow, 100));
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  // Whatever happened, no copy goes on writing gigabytes.
  await serve?.invoke('cancel_operation').catch(() => undefined);
  await browser?.close();
  await serve?.stop();
  trees.forEach(removeTree);
});

const OPERATION_CONTROLS = ['Agregar archivos', 'Agregar carpeta', 'Copiar', 'Mover', 'Descomprimir ZIP'];
const disabledStates = () => Promise.all(OPERATION_CONTROLS.map((name) => button(page, name).isDisabled()));
const processed = (lines: string[]) => lines.filter((line) => line.startsWith('Procesado: '));
const backEndLines = async () => (await serve.invoke<OperationState>('get_operation_state')).log;

describe('reloading the page during a job', () => {
  it('shows the job running with its earlier lines, each line once, and then its end', async () => {
    const root = tempTree({ 'dest/': '' });
    trees.push(root);
    const src = join(slow, 'trozos');
    mkdirSync(src);
    for (let i = 0; i < 64; i++) {
      sparseWithData(join(src, `trozo-${String(i).padStart(2, '0')}.bin`), 256 * 1024 ** 2, 64 * 1024 ** 2);
    }
    const dest = join(root, 'dest');
    await serve.scriptDialogs([src, dest]);
    await openPage(page, serve);
    await pickSourceAndDestination(page, { folder: src }, dest);

    await button(page, 'Copiar').click();
    await expect.poll(async () => processed(await logLines(page)).length, { timeout: 20_000 }).toBeGreaterThan(0);

    // The page asks for the job only once its stream is up; holding the
    // question lets the job send more lines to a page that waits for it.
    const release = await holdCommand(page, 'get_operation_state');
    const asked = page.waitForRequest((r) => r.url().endsWith('/ipc/get_operation_state'));
    await page.reload();
    await asked;
    const sentBefore = processed(await backEndLines()).length;
    await expect
      .poll(async () => processed(await backEndLines()).length, { timeout: 20_000 })
      .toBeGreaterThan(sentBefore + 1);
    // Nothing of the job shows before its state is in.
    expect(await logLines(page)).toEqual(['Listo.']);
    await release();

    await expect.poll(async () => (await logLines(page)).slice(0, 3)).toEqual([
      'Listo.',
      'Calculando tamano total...',
      'Tamano total a procesar: 16384.00 MB',
    ]);
    expect(await disabledStates()).toEqual(Array(5).fill(true));
    expect(await page.getByText('Procesando', { exact: true }).count()).toBe(1);
    expect((await progressHeader(page))[0]).toMatch(/^trozo-\d\d\.bin$/);
    // Its figures as for a job started here: the back end told when it began.
    await expect
      .poll(() => page.locator('.progress-figures').innerText(), { timeout: 20_000 })
      .toMatch(/^\d[\d.,]* de 16,0 GB · .+ · [\d.]+ archivos?$/);
    // The stream goes on after the state: more files are done.
    const shownAtFirst = processed(await logLines(page)).length;
    expect(shownAtFirst).toBeGreaterThan(sentBefore + 1);
    await expect
      .poll(async () => processed(await logLines(page)).length, { timeout: 20_000 })
      .toBeGreaterThan(shownAtFirst);
    expect(await disabledStates()).toEqual(Array(5).fill(true));

    await button(page, 'Detener').click();
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    const lines = await logLines(page);
    const closing = lines[lines.length - 2];
    expect(lines.filter((line) => !line.startsWith('Procesado: '))).toEqual([
      'Listo.',
      'Calculando tamano total...',
      'Tamano total a procesar: 16384.00 MB',
      'Deteniendo la operación…',
      'Operacion detenida por el usuario.',
      'Operacion completada. Exitos: 0, Errores: 0.',
      closing,
      'Operacion finalizada con incidencias. Revisa el log.',
    ]);
    // One line for each file copied whole, none lost and none twice.
    const copied = readdirSync(join(dest, 'trozos')).sort();
    expect(closing).toMatch(new RegExp(`^Copiados ${copied.length} archivos \\(\\d[\\d.,]* (MB|GB)\\) en 0:\\d\\d\\.$`));
    expect(await page.getByText('Detenida', { exact: true }).count()).toBe(1);
    expect(processed(lines).sort()).toEqual(copied.map((name) => `Procesado: ${name}`));
    expect(copied.length).toBeGreaterThan(shownAtFirst);
    expect((await progressHeader(page))[0]).toBe('Operación detenida');
    expect(await disabledStates()).toEqual([false, false, false, false, false]);
    expect(await button(page, 'Detener').count()).toBe(0);
  }, 90_000);
});
