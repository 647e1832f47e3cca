// Files the destination already holds: the page asks before anything is
// written, and each answer does what it says to the files on disk, through
// a real ondaria-serve.
import { mkdirSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import {
  button,
  linesAfter,
  logLines,
  openPage,
  pickSourceAndDestination,
  readTree,
  removeTree,
  tempTree,
  waitForLine,
} from './helpers';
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

// Three new pictures, two of which the destination already has older copies of.
function photos() {
  const root = tempTree({
    'src/fotos/a.jpg': 'nueva a',
    'src/fotos/b.jpg': 'nueva b',
    'src/fotos/c.jpg': 'nueva c',
    'dest/fotos/a.jpg': 'vieja a',
    'dest/fotos/b.jpg': 'vieja b',
  });
  trees.push(root);
  return { root, source: join(root, 'src/fotos'), dest: join(root, 'dest') };
}

const QUESTION = /^2 archivos ya existen en el destino:\n(fotos\/a\.jpg\nfotos\/b\.jpg|fotos\/b\.jpg\nfotos\/a\.jpg)\n\n¿Qué quieres hacer\?$/;
const VERDICT_OK = 'Operacion completada sin errores.';

async function chooseSourceAndDestination(source: string, dest: string) {
  await serve.scriptDialogs([source, dest]);
  await pickSourceAndDestination(page, { folder: source }, dest);
}

async function choiceAsked(seen: number) {
  await expect.poll(async () => (await serve.dialogCalls()).slice(seen).map((c) => c.kind)).toContain('choose');
  return (await serve.dialogCalls()).slice(seen).find((c) => c.kind === 'choose')!;
}

describe('files the destination already holds', () => {
  it.each([
    ['Omitir', 2, { 'fotos/a.jpg': 'vieja a', 'fotos/b.jpg': 'vieja b', 'fotos/c.jpg': 'nueva c' }, ' · 2 omitidos.'],
    ['Reemplazar todos', 1, { 'fotos/a.jpg': 'nueva a', 'fotos/b.jpg': 'nueva b', 'fotos/c.jpg': 'nueva c' }, '.'],
    // The old copies differ from the sources (their size): replaced as well.
    ['Reemplazar los distintos', 0, { 'fotos/a.jpg': 'nueva a', 'fotos/b.jpg': 'nueva b', 'fotos/c.jpg': 'nueva c' }, '.'],
  ] as const)('a copy answered %s', async (_, choice, expected, closingEnd) => {
    const { source, dest } = photos();
    // Older copies of the same size: only their time tells them apart.
    const past = new Date('2020-05-01T10:00:00Z');
    for (const name of ['a.jpg', 'b.jpg']) utimesSync(join(dest, 'fotos', name), past, past);
    await chooseSourceAndDestination(source, dest);
    const seen = (await serve.dialogCalls()).length;
    const before = (await logLines(page)).length;
    await serve.scriptDialogs([choice]);
    await button(page, 'Copiar').click();
    const call = await choiceAsked(seen);
    expect(call).toMatchObject({
      kind: 'choose',
      options: {
        title: 'Ondaria',
        buttons: ['Reemplazar los distintos', 'Reemplazar todos', 'Omitir', 'Cancelar'],
        default: 0,
      },
    });
    expect((call as { options: { text: string } }).options.text).toMatch(QUESTION);
    await waitForLine(page, VERDICT_OK);
    const lines = await linesAfter(page, before);
    expect(lines[0]).toBe('Lanzando operacion copy.');
    expect(lines.at(-2)!.endsWith(closingEnd)).toBe(true);
    expect(readTree(dest)).toEqual(expected);
  });

  it.each([
    ['Cancelar', 3],
    ['a closed question', null],
  ] as const)('%s starts nothing and writes nothing', async (_, choice) => {
    const { source, dest } = photos();
    await chooseSourceAndDestination(source, dest);
    const before = await logLines(page);
    await serve.scriptDialogs([choice]);
    const seen = (await serve.dialogCalls()).length;
    await button(page, 'Copiar').click();
    await choiceAsked(seen);
    await page.waitForTimeout(500);
    expect(await logLines(page)).toEqual(before);
    expect(await button(page, 'Copiar').isEnabled()).toBe(true);
    expect(readTree(dest)).toEqual({ 'fotos/a.jpg': 'vieja a', 'fotos/b.jpg': 'vieja b' });
  });

  it('a move answered Omitir keeps both copies of what was already there', async () => {
    const { source, dest } = photos();
    await chooseSourceAndDestination(source, dest);
    const seen = (await serve.dialogCalls()).length;
    await serve.scriptDialogs([true, 2]);
    await button(page, 'Mover').click();
    const calls = async () => (await serve.dialogCalls()).slice(seen).map((c) => c.kind);
    await expect.poll(calls).toEqual(['ask', 'choose']);
    await waitForLine(page, VERDICT_OK);
    expect(readTree(dest)).toEqual({ 'fotos/a.jpg': 'vieja a', 'fotos/b.jpg': 'vieja b', 'fotos/c.jpg': 'nueva c' });
    expect(readTree(source)).toEqual({ 'a.jpg': 'nueva a', 'b.jpg': 'nueva b' });
    // The folder is still there with what was kept: it stays on the list.
    expect(await page.locator('.source-item').allTextContents()).toEqual([source]);
  });

  it('a folder where a file would go is counted as a folder, each example on its own line', async () => {
    const { source, dest } = photos();
    mkdirSync(join(dest, 'fotos', 'c.jpg', 'dentro'), { recursive: true });
    await chooseSourceAndDestination(source, dest);
    const seen = (await serve.dialogCalls()).length;
    await serve.scriptDialogs([3]);
    await button(page, 'Copiar').click();
    const text = ((await choiceAsked(seen)) as { options: { text: string } }).options.text;
    const lines = text.split('\n');
    expect(lines[0]).toBe('2 archivos y 1 carpeta ya existen en el destino:');
    expect(lines.slice(1, 4).sort()).toEqual(['fotos/a.jpg', 'fotos/b.jpg', 'fotos/c.jpg']);
    expect(lines.slice(4)).toEqual(['', '¿Qué quieres hacer?']);
  });

  it('a destination with nothing in the way asks nothing', async () => {
    const { source, root } = photos();
    const empty = join(root, 'vacio');
    await chooseSourceAndDestination(source, empty);
    const seen = (await serve.dialogCalls()).length;
    await button(page, 'Copiar').click();
    await waitForLine(page, VERDICT_OK);
    expect(await serve.dialogCalls()).toHaveLength(seen);
    expect(Object.keys(readTree(empty))).toEqual(['fotos/a.jpg', 'fotos/b.jpg', 'fotos/c.jpg']);
  });
});
