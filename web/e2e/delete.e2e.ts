// Deleting the sources for good and scanning them for paths too long for
// Windows, from the page's buttons down to the files on disk, through a real
// ondaria-serve.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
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
const QUESTION =
  '¿Eliminar definitivamente 2 archivos y 2 carpetas (9 B)? No pasan por la papelera y no se puede deshacer.';

async function addFolder(folder: string) {
  await serve.scriptDialogs([folder]);
  await button(page, 'Agregar carpeta').click();
  await waitForLine(page, `Carpeta agregada: ${folder}`);
}

async function chooseCall(seen: number) {
  await expect.poll(async () => (await serve.dialogCalls()).slice(seen).map((c) => c.kind)).toContain('choose');
  return (await serve.dialogCalls()).slice(seen).find((c) => c.kind === 'choose')!;
}

describe('deleting the sources', () => {
  it('asks with the counts, Cancelar by default; Eliminar removes the folder and empties the list', async () => {
    const root = tree({ 'Arbol/a.txt': 'alpha', 'Arbol/sub/b.txt': 'beta' });
    const folder = join(root, 'Arbol');
    await addFolder(folder);
    const seen = (await serve.dialogCalls()).length;
    const before = (await logLines(page)).length;
    await serve.scriptDialogs([0]);
    await button(page, 'Eliminar definitivamente').click();
    expect(await chooseCall(seen)).toMatchObject({
      kind: 'choose',
      options: { title: 'Ondaria', text: QUESTION, buttons: ['Eliminar', 'Cancelar'], default: 1 },
    });
    await waitForLine(page, VERDICT_OK);
    expect(existsSync(folder)).toBe(false);
    const lines = await linesAfter(page, before);
    expect(lines[0]).toBe('Lanzando operacion delete.');
    expect(lines.filter((l) => l.startsWith('Eliminado: ')).sort()).toEqual(['Eliminado: a.txt', 'Eliminado: b.txt']);
    expect(lines.at(-3)).toBe('Operacion completada. Exitos: 1, Errores: 0.');
    expect(lines.at(-2)).toMatch(/^Eliminados 2 archivos \(9 B\) en \d+:\d\d\.$/);
    expect(await page.locator('.source-item').count()).toBe(0);
  });

  it.each([
    ['Cancelar', 1],
    ['a closed question', null],
  ] as const)('%s removes nothing and starts nothing', async (_, choice) => {
    const root = tree({ 'Arbol/a.txt': 'alpha', 'Arbol/sub/b.txt': 'beta' });
    const folder = join(root, 'Arbol');
    await addFolder(folder);
    const before = await logLines(page);
    const seen = (await serve.dialogCalls()).length;
    await serve.scriptDialogs([choice]);
    await button(page, 'Eliminar definitivamente').click();
    await chooseCall(seen);
    await page.waitForTimeout(300);
    expect(await logLines(page)).toEqual(before);
    expect(readTree(folder)).toEqual({ 'a.txt': 'alpha', 'sub/b.txt': 'beta' });
    expect(await button(page, 'Eliminar definitivamente').isEnabled()).toBe(true);
  });

  it('is a danger button apart from Limpiar, locked while a job runs', async () => {
    const root = tree({ 'Arbol/a.txt': 'alpha', 'Arbol/sub/b.txt': 'beta' });
    await addFolder(join(root, 'Arbol'));
    const destroy = button(page, 'Eliminar definitivamente');
    expect(await destroy.getAttribute('class')).toContain('btn-destroy');
    // Limpiar sits with the list's own buttons; the deletion is in a group of its own.
    const rowOfLimpiar = page.locator('.actions-row').filter({ has: button(page, 'Limpiar') });
    expect(await rowOfLimpiar.getByRole('button', { name: 'Eliminar definitivamente' }).count()).toBe(0);
    expect(await page.getByRole('group', { name: 'Acciones sobre los origenes' }).getByRole('button').allTextContents()).toEqual([
      'Analizar rutas largas',
      'Eliminar definitivamente',
    ]);
    const release = await holdCommand(page, 'start_operation');
    await button(page, 'Analizar rutas largas').click();
    await expect.poll(() => destroy.isDisabled()).toBe(true);
    expect(await button(page, 'Analizar rutas largas').isDisabled()).toBe(true);
    await release();
    await waitForLine(page, VERDICT_OK);
    expect(await destroy.isEnabled()).toBe(true);
  });
});

describe('scanning for long paths', () => {
  it('shows what is too long and puts the proposed folder into the short-access card', async () => {
    const root = tree({});
    const source = join(root, 'Datos');
    // A folder near the limit with two files past it; mapped, it brings both back.
    let deep = source;
    while (deep.length < 200) deep = join(deep, 'carpeta-larga-'.padEnd(40, 'x'));
    mkdirSync(deep, { recursive: true });
    const names = ['informe-'.padEnd(80, 'a') + '.pdf', 'informe-'.padEnd(90, 'b') + '.pdf'];
    for (const name of names) writeFileSync(join(deep, name), 'x');
    await addFolder(source);
    const before = (await logLines(page)).length;
    await button(page, 'Analizar rutas largas').click();
    await waitForLine(page, VERDICT_OK);
    const lines = await linesAfter(page, before);
    expect(lines[0]).toBe('Lanzando operacion scan.');
    const longest = join(deep, names[1]);
    expect(lines).toContain(`Ruta larga (${longest.length} caracteres): ${longest}`);
    expect(lines.some((l) => l.startsWith('Sugerencia: un acceso corto a '))).toBe(true);
    expect(lines.at(-2)).toMatch(/^Analizadas \d+ rutas en \d+:\d\d\.$/);

    const report = page.getByRole('region', { name: 'Rutas largas' });
    expect(await report.locator('.scan-summary').innerText()).toBe(
      `2 rutas pasan del límite de Windows (la más larga: ${longest.length} caracteres).`,
    );
    expect(await report.locator('.long-path-length').allTextContents()).toEqual(
      [longest.length, join(deep, names[0]).length].map(String),
    );
    const suggestion = lines.find((l) => l.startsWith('Sugerencia: '))!;
    const suggested = suggestion.slice('Sugerencia: un acceso corto a '.length, suggestion.indexOf(' deja dentro'));
    await report.getByRole('button', { name: 'Usar como carpeta profunda' }).click();
    expect(await page.locator('#virtual-folder').inputValue()).toBe(suggested);
    await waitForLine(page, `Carpeta para acceso corto: ${suggested}`);
    // Nothing was written or removed.
    expect(Object.keys(readTree(source)).length).toBe(2);
  });
});
