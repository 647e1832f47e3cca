// "Verificar los datos copiados" and "Reintentar los fallidos", from the
// page's controls down to the files on disk, through a real ondaria-serve.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { button, holdCommand, linesAfter, logLines, openPage, readTree, removeTree, tempTree, waitForLine } from './helpers';
import { startServe, type Serve } from './server';

let serve: Serve;
let browser: Browser;
let page: Page;
const trees: string[] = [];

beforeAll(async () => {
  serve = await startServe();
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  trees.forEach(removeTree);
});

beforeEach(async () => {
  await openPage(page, serve);
});

function tree(files: Record<string, string>) {
  const root = tempTree(files);
  trees.push(root);
  return root;
}

const VERDICT_OK = 'Operacion completada sin errores.';
const VERDICT_ISSUES = 'Operacion finalizada con incidencias. Revisa el log.';
const verifyBox = () => page.getByRole('checkbox', { name: 'Verificar los datos copiados' });

async function addFilesAndDestination(files: string[], dest: string) {
  await serve.scriptDialogs([files, dest]);
  await button(page, 'Agregar archivos').click();
  await waitForLine(page, `Archivo agregado: ${files.at(-1)}`);
  await page.locator('.input-group').filter({ has: page.locator('#destination') }).getByRole('button').click();
  await waitForLine(page, `Destino establecido: ${dest}`);
}

describe('verifying what was written', () => {
  it('is off until checked; a verified copy says how many files it verified', async () => {
    const root = tree({ 'src/a.txt': 'alpha', 'src/b.txt': 'beta' });
    const [a, b, dest] = ['src/a.txt', 'src/b.txt', 'dest'].map((p) => join(root, p));
    expect(await verifyBox().isChecked()).toBe(false);
    await addFilesAndDestination([a, b], dest);
    await verifyBox().check();
    await waitForLine(page, 'Verificación activada.');
    const before = (await logLines(page)).length;
    // Held at the page's edge, the job is under way: the option is locked.
    const release = await holdCommand(page, 'start_operation');
    await button(page, 'Copiar').click();
    await expect.poll(() => verifyBox().isDisabled()).toBe(true);
    await release();
    await waitForLine(page, VERDICT_OK);
    const lines = await linesAfter(page, before);
    expect(lines.at(-2)).toMatch(/^Copiados 2 archivos \(9 B\) en 0:0\d · 2 verificados\.$/);
    expect(readTree(dest)).toEqual({ 'a.txt': 'alpha', 'b.txt': 'beta' });
    expect(await verifyBox().isChecked()).toBe(true);
    expect(await verifyBox().isDisabled()).toBe(false);
  });
});

describe('trying again what failed', () => {
  it('offers the failed sources again, and the retry writes only what was left', async () => {
    const root = tree({ 'src/a.txt': 'alpha', 'src/b.txt': 'beta' });
    const [a, b, dest] = ['src/a.txt', 'src/b.txt', 'dest'].map((p) => join(root, p));
    // A folder where b.txt would go: that source fails, whatever the answer.
    mkdirSync(join(dest, 'b.txt', 'dentro'), { recursive: true });
    await addFilesAndDestination([a, b], dest);
    expect(await button(page, 'Reintentar los fallidos').count()).toBe(0);
    await serve.scriptDialogs([1]);
    await button(page, 'Copiar').click();
    await waitForLine(page, VERDICT_ISSUES);
    const retry = button(page, 'Reintentar los fallidos');
    await expect.poll(() => retry.count()).toBe(1);

    rmSync(join(dest, 'b.txt'), { recursive: true });
    const seen = (await serve.dialogCalls()).length;
    const before = (await logLines(page)).length;
    await retry.click();
    await waitForLine(page, VERDICT_OK);
    const lines = await linesAfter(page, before);
    expect(lines.slice(0, 2)).toEqual(['Reintentando los fallidos: 1 origen.', 'Lanzando operacion copy.']);
    expect(lines).toContain('Operacion completada. Exitos: 1, Errores: 0.');
    expect(lines.at(-2)).toMatch(/^Copiado 1 archivo \(4 B\) en 0:0\d\.$/);
    // No question: only what is missing or differs is done.
    expect((await serve.dialogCalls()).slice(seen)).toEqual([]);
    expect(readTree(dest)).toEqual({ 'a.txt': 'alpha', 'b.txt': 'beta' });
    expect(await button(page, 'Reintentar los fallidos').count()).toBe(0);
  });
});
