// Short access drives through the real back end (on Linux its stand-in maps
// letters with links in a private runtime folder) and the letter controls.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import {
  ARTIFACTS,
  button,
  deepFolderOf,
  loadFresh,
  fakeFileManager,
  linesAfter,
  logLines,
  openPage,
  removeTree,
  tempTree,
  waitForLine,
} from './helpers';
import { shortcutRowLook } from './pageChecks';
import { startServe, type Serve } from './server';

let serve: Serve;
let browser: Browser;
let page: Page;
let root: string;
let fileManager: ReturnType<typeof fakeFileManager>;

beforeAll(async () => {
  root = tempTree({ 'uno/dos/tres/cuatro/cinco/': '' });
  fileManager = fakeFileManager(root);
  serve = await startServe({ PATH: fileManager.path });
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  removeTree(root);
});

const shortcuts = () => page.locator('section.card').filter({ hasText: 'Accesos cortos a carpetas' });
const chips = () => page.locator('.letter-chip').allTextContents();

describe('shortcuts against the back end', () => {
  it('creates a shortcut with its three lines, then removes it after confirming', async () => {
    await openPage(page, serve);
    const deep = join(root, 'uno/dos/tres/cuatro/cinco');
    await serve.scriptDialogs([deep]);
    await shortcuts().getByRole('button', { name: 'Examinar' }).click();
    await waitForLine(page, `Carpeta para acceso corto: ${deep}`);
    expect(await page.locator('#virtual-folder').inputValue()).toBe(deep);
    const letter = await page.locator('#drive-letter').inputValue();
    expect(letter).toMatch(/^[D-Z]:$/);
    const before = (await logLines(page)).length;

    await button(page, 'Crear acceso y abrir').click();
    // The line names the folder the file manager was given, not "Z:\\".
    await expect.poll(() => fileManager.calls().length).toBe(1);
    const opened = fileManager.calls()[0];
    expect(opened.endsWith(`/ondaria-drives/${letter[0]}/`)).toBe(true);
    await waitForLine(page, `Explorador abierto en ${opened}`);
    expect(await linesAfter(page, before)).toEqual([
      `Creando acceso corto ${letter}...`,
      `Acceso ${letter} listo para: ${deep}`,
      `Explorador abierto en ${opened}`,
    ]);
    const row = page.locator('.drive-item');
    expect(await row.locator('.drive-letter').allTextContents()).toEqual([letter]);
    expect(await row.innerText()).toContain(deep);
    expect(await shortcuts().getByText('1 activos').count()).toBe(1);
    expect(await chips()).not.toContain(letter);
    expect(await page.locator('#drive-letter').inputValue()).not.toBe(letter);
    await expect.poll(() => fileManager.calls().length).toBe(1);
    expect(await button(page, 'Crear acceso y abrir').isDisabled()).toBe(false);

    // Cancel first: nothing happens.
    const question = `Quieres quitar el acceso ${letter}? No se borrara ningun archivo.`;
    await serve.scriptDialogs([false]);
    const asked = (await serve.dialogCalls()).length;
    await row.getByRole('button', { name: 'Quitar' }).click();
    await expect.poll(async () => (await serve.dialogCalls()).slice(asked)).toEqual([{ kind: 'ask', message: question }]);
    await page.waitForTimeout(300);
    expect(await linesAfter(page, before + 3)).toEqual([]);
    expect(await page.locator('.drive-item').count()).toBe(1);

    await serve.scriptDialogs([true]);
    await row.getByRole('button', { name: 'Quitar' }).click();
    await waitForLine(page, `Acceso ${letter} quitado.`);
    await expect.poll(() => page.locator('.drive-item').count()).toBe(0);
    expect(await shortcuts().getByText('0 activos').count()).toBe(1);
    expect(await chips()).toContain(letter);
    expect(await page.locator('.item-list.compact.empty').innerText()).toBe(
      'No hay accesos cortos activos. Puedes crear Z:, Y:, X: y otras letras libres.',
    );
  });

  it('a 3,000-character folder keeps its row to two lines, its end and its buttons in view', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await openPage(page, serve);
    const deep = deepFolderOf(root, 3000);
    expect(deep.length).toBe(3000);
    await serve.scriptDialogs([deep]);
    await shortcuts().getByRole('button', { name: 'Examinar' }).click();
    await waitForLine(page, `Carpeta para acceso corto: ${deep}`);
    await button(page, 'Crear acceso y abrir').click();
    await expect.poll(() => page.locator('.drive-item').count()).toBe(1);
    for (const width of [1180, 980]) {
      await page.setViewportSize({ width, height: 860 });
      await expect.poll(async () => (await page.evaluate(shortcutRowLook)).lines).toBeLessThanOrEqual(2);
      const look = await page.evaluate(shortcutRowLook);
      expect(look.lines, `${width} px`).toBe(2);
      expect(look.shown).toContain('…');
      expect(look.shown.endsWith('/la-carpeta-que-importa')).toBe(true);
      expect(look.shown.startsWith(root.slice(0, 8))).toBe(true);
      expect(look).toMatchObject({ title: deep, spoken: deep, controlsInView: true, fieldAtEnd: true });
      await shortcuts().screenshot({ path: `${ARTIFACTS}/shortcut-deep-${width}.png` });
    }
    await page.setViewportSize({ width: 1180, height: 860 });
    await serve.scriptDialogs([true]);
    await page.locator('.drive-item').getByRole('button', { name: 'Quitar' }).click();
    await expect.poll(() => page.locator('.drive-item').count()).toBe(0);
  });

  it('alerts when no deep folder was chosen', async () => {
    await openPage(page, serve);
    const seen = (await serve.dialogCalls()).length;
    await button(page, 'Crear acceso y abrir').click();
    await expect
      .poll(async () => (await serve.dialogCalls()).slice(seen))
      .toEqual([{ kind: 'message', message: 'Selecciona la carpeta que quieres abrir desde una ruta corta.' }]);
    expect(await logLines(page)).toEqual(['Listo.']);
  });
});

describe('letter controls with the status answered by the page edge', () => {
  const fakeStatus = async (status: object) => {
    await page.route('**/ipc/get_virtual_drive_status', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(status) }),
    );
  };

  it('starts with Z: proposed before the first refresh answers', async () => {
    let answer!: () => void;
    const held = new Promise<void>((r) => (answer = r));
    let continued: Promise<void> = Promise.resolve();
    await page.route('**/ipc/get_virtual_drive_status', (route) => {
      continued = held.then(() => route.continue());
      return continued;
    });
    await loadFresh(page, serve);
    await page.locator('.letter-chip').first().waitFor();
    expect(await chips()).toEqual(['Z:']);
    expect(await page.locator('.letter-chip.selected').innerText()).toBe('Z:');
    expect(await page.locator('#drive-letter option').allTextContents()).toEqual(['Z:']);
    expect(await page.locator('.drive-summary span').first().innerText()).toBe('Letras libres: Z:');
    answer();
    await continued;
    await page.unrouteAll({ behavior: 'wait' });
  });

  it('shows five chips of seven letters and follows a chip click', async () => {
    const seven = ['Z:', 'Y:', 'X:', 'W:', 'V:', 'U:', 'T:'];
    await fakeStatus({ available_letters: seven, mappings: [] });
    await loadFresh(page, serve);
    await expect.poll(() => page.locator('#drive-letter option').allTextContents()).toEqual(seven);
    expect(await chips()).toEqual(seven.slice(0, 5));
    expect(await page.locator('.drive-summary span').first().innerText()).toBe(`Letras libres: ${seven.join(' ')}`);
    await page.locator('.letter-chip', { hasText: 'X:' }).click();
    expect(await page.locator('#drive-letter').inputValue()).toBe('X:');
    expect(await page.locator('.letter-chip.selected').innerText()).toBe('X:');
    await page.locator('#drive-letter').selectOption('T:');
    expect(await page.locator('.letter-chip.selected').count()).toBe(0);
    await page.unrouteAll({ behavior: 'wait' });
  });

  it('with no free letter everything that needs one is off', async () => {
    await fakeStatus({ available_letters: [], mappings: [{ letter: 'Z:', target: '/muy/profunda' }] });
    await loadFresh(page, serve);
    await expect.poll(() => page.locator('.letter-empty').count()).toBe(1);
    expect(await page.locator('.letter-empty').innerText()).toBe('No hay letras libres disponibles.');
    expect(await page.locator('#drive-letter option').count()).toBe(0);
    expect(await page.locator('#drive-letter').isDisabled()).toBe(true);
    expect(await button(page, 'Crear acceso y abrir').isDisabled()).toBe(true);
    expect(await page.locator('.drive-summary span').first().innerText()).toBe('Letras libres: ninguna');
    await page.unrouteAll({ behavior: 'wait' });
  });

  it('a failed refresh writes one line and keeps the letters', async () => {
    await page.route('**/ipc/get_virtual_drive_status', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('No se pudo consultar subst') }),
    );
    await loadFresh(page, serve);
    await waitForLine(page, 'No se pudo consultar las unidades virtuales: No se pudo consultar subst');
    expect(await chips()).toEqual(['Z:']);
    await page.unrouteAll({ behavior: 'wait' });
  });
});

describe('a shortcut that is made but does not open', () => {
  it('says it was created and could not be opened, and lists it', async () => {
    // A file manager that is not there, as xdg-open says it (exit code 3).
    const bin = join(root, 'sin-gestor');
    mkdirSync(bin, { recursive: true });
    writeFileSync(join(bin, 'xdg-open'), '#!/bin/sh\nexit 3\n');
    chmodSync(join(bin, 'xdg-open'), 0o755);
    const alone = await startServe({ PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}` });
    try {
      await openPage(page, alone);
      const deep = join(root, 'uno/dos/tres');
      await alone.scriptDialogs([deep]);
      await shortcuts().getByRole('button', { name: 'Examinar' }).click();
      await waitForLine(page, `Carpeta para acceso corto: ${deep}`);
      const letter = await page.locator('#drive-letter').inputValue();
      const before = (await logLines(page)).length;
      await button(page, 'Crear acceso y abrir').click();
      // After it, the back end's own text for the failed open.
      const failed = `Acceso ${letter} creado, pero no se pudo abrir: No se pudo abrir la unidad virtual: no hay ningún programa para abrir carpetas (código 3)`;
      await waitForLine(page, failed);
      expect(await linesAfter(page, before)).toEqual([`Creando acceso corto ${letter}...`, `Acceso ${letter} listo para: ${deep}`, failed]);
      expect(await page.locator('.log-line', { hasText: failed }).getAttribute('class')).toBe('log-line error');
      expect(await page.locator('.drive-item .drive-letter').allTextContents()).toEqual([letter]);
      expect(await button(page, 'Crear acceso y abrir').isDisabled()).toBe(false);
    } finally {
      await alone.stop();
    }
  });
});
