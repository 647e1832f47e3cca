// Copy, move, extract and a refused start, from the page's buttons down to
// the files on disk, through a real ondaria-serve.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import {
  button,
  destinationBrowse,
  holdCommand,
  linesAfter,
  logLines,
  makeZip,
  openPage,
  pickSourceAndDestination,
  progressHeader,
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

function tree(files: Record<string, string>) {
  const root = tempTree(files);
  trees.push(root);
  return root;
}

const OPERATION_CONTROLS = ['Agregar archivos', 'Agregar carpeta', 'Copiar', 'Mover', 'Descomprimir ZIP'];

async function disabledStates(names: string[]) {
  return Promise.all(names.map((name) => button(page, name).isDisabled()));
}


describe('operations', () => {
  it('copies files and a folder, with the job reported and the buttons locked meanwhile', async () => {
    const root = tree({ 'src/a.txt': 'alpha', 'src/b.txt': 'beta', 'src/folder/inner/c.txt': 'gamma' });
    const [a, b, folder, dest] = ['src/a.txt', 'src/b.txt', 'src/folder', 'dest'].map((p) => join(root, p));
    await serve.scriptDialogs([[a], [a, b], folder, dest]);

    await button(page, 'Agregar archivos').click();
    await waitForLine(page, `Archivo agregado: ${a}`);
    await button(page, 'Agregar archivos').click();
    await waitForLine(page, `Archivo agregado: ${b}`);
    await pickSourceAndDestination(page, { folder: folder }, dest);

    expect(await linesAfter(page, 1)).toEqual([
      `Archivo agregado: ${a}`,
      `Archivo agregado: ${a}`,
      `Archivo agregado: ${b}`,
      `Carpeta agregada: ${folder}`,
      `Destino establecido: ${dest}`,
    ]);
    expect(await page.locator('.item-list .list-item').allTextContents()).toEqual([a, b, folder]);
    expect(await page.getByText('3 seleccionados').count()).toBe(1);
    expect(await page.locator('#destination').inputValue()).toBe(dest);

    const release = await holdCommand(page, 'start_operation');
    await button(page, 'Copiar').click();
    await expect.poll(() => progressHeader(page)).toEqual(['Preparando operacion...', '0.0%']);
    expect(await disabledStates([...OPERATION_CONTROLS, 'Limpiar'])).toEqual(Array(6).fill(true));
    expect(await destinationBrowse(page).isDisabled()).toBe(true);
    expect(await page.getByText('Procesando', { exact: true }).count()).toBe(1);
    // The shortcut controls stay usable during a job.
    expect(await button(page, 'Actualizar letras').isDisabled()).toBe(false);
    await release();

    await waitForLine(page, 'Operacion completada sin errores.');
    const lines = await logLines(page);
    expect(lines).toContain('Lanzando operacion copy.');
    expect(lines).toContain('Operacion completada. Exitos: 3, Errores: 0.');
    expect(lines[lines.length - 1]).toBe('Operacion completada sin errores.');
    // The page's own account, from the finished counts and its own clock.
    expect(lines[lines.length - 2]).toMatch(/^Copiados 3 archivos \(14 B\) en 0:0\d\.$/);
    expect(await progressHeader(page)).toEqual(['Completado', '100.0%']);
    expect(await page.locator('.progress-bar-fill').getAttribute('style')).toContain('width: 100%');
    expect(await disabledStates([...OPERATION_CONTROLS, 'Limpiar'])).toEqual(Array(6).fill(false));
    expect(await page.getByText('En espera', { exact: true }).count()).toBe(1);

    expect(readTree(dest)).toEqual({ 'a.txt': 'alpha', 'b.txt': 'beta', 'folder/inner/c.txt': 'gamma' });
    expect(await page.locator('.log-line.success', { hasText: 'Operacion completada sin errores.' }).count()).toBe(1);
  });

  it('moves only after the confirmation is accepted', async () => {
    const root = tree({ 'src/m.txt': 'move me', 'dest/': '' });
    const [file, dest] = [join(root, 'src/m.txt'), join(root, 'dest')];
    await serve.scriptDialogs([[file], dest, false]);
    await pickSourceAndDestination(page, { file: file }, dest);
    const before = (await logLines(page)).length;
    const asksBefore = (await serve.dialogCalls()).filter((c) => c.kind === 'ask').length;

    await button(page, 'Mover').click();
    await expect
      .poll(async () => (await serve.dialogCalls()).filter((c) => c.kind === 'ask').length)
      .toBe(asksBefore + 1);
    const calls = await serve.dialogCalls();
    expect(calls[calls.length - 1]).toEqual({
      kind: 'ask',
      message: 'La operacion mover eliminara el contenido original al finalizar. Deseas continuar?',
    });
    await page.waitForTimeout(300);
    expect(await linesAfter(page, before)).toEqual([]);
    expect(await button(page, 'Mover').isDisabled()).toBe(false);
    expect(readTree(dest)).toEqual({});
    expect(existsSync(file)).toBe(true);
    expect(await page.locator('.source-item').allTextContents()).toEqual([file]);

    await serve.scriptDialogs([true]);
    await button(page, 'Mover').click();
    await waitForLine(page, 'Operacion completada sin errores.');
    const moved = await linesAfter(page, before);
    expect(moved[0]).toBe('Lanzando operacion move.');
    expect(moved[moved.length - 2]).toMatch(/^Movido 1 archivo \(7 B\) en 0:0\d\.$/);
    expect(readTree(dest)).toEqual({ 'm.txt': 'move me' });
    expect(existsSync(file)).toBe(false);
    // What was moved is no longer where the list said.
    expect(await page.locator('.source-item').count()).toBe(0);
  });

  it('extracts a small archive into a folder named after it', async () => {
    const root = tree({ 'content/readme.txt': 'hola', 'content/docs/guide.txt': 'guia', 'dest/': '' });
    const archive = join(root, 'paquete.zip');
    makeZip(archive, join(root, 'content'));
    const dest = join(root, 'dest');
    await serve.scriptDialogs([[archive], dest]);
    await pickSourceAndDestination(page, { file: archive }, dest);

    await button(page, 'Descomprimir ZIP').click();
    await waitForLine(page, 'Lanzando operacion extract.');
    await waitForLine(page, 'Operacion completada sin errores.');
    const lines = await logLines(page);
    expect(lines[lines.length - 2]).toMatch(/^Extraídos 2 archivos \(8 B\) en 0:0\d\.$/);
    expect(readTree(join(dest, 'paquete'))).toEqual({ 'docs/guide.txt': 'guia', 'readme.txt': 'hola' });
    expect(existsSync(archive)).toBe(true);
  });

  it('under extract, copies a file that is no archive, says so and counts it as copied', async () => {
    const root = tree({ 'content/readme.txt': 'hola', 'content/docs/guide.txt': 'guia', 'src/notas.txt': 'nota', 'dest/': '' });
    makeZip(join(root, 'src/paquete.zip'), join(root, 'content'));
    const [src, dest] = [join(root, 'src'), join(root, 'dest')];
    await serve.scriptDialogs([src, dest]);
    await pickSourceAndDestination(page, { folder: src }, dest);

    await button(page, 'Descomprimir ZIP').click();
    await waitForLine(page, 'Operacion completada sin errores.');
    const lines = await logLines(page);
    const said = lines.indexOf('No es un archivo ZIP; se copia: notas.txt');
    expect(said).toBeGreaterThan(-1);
    expect(lines[said + 1]).toBe('Procesado: notas.txt');
    expect(lines[lines.length - 2]).toMatch(/^Extraídos 2 archivos \(12 B\) en 0:0\d · 1 copiado \(no es ZIP\)\.$/);
    expect(readTree(dest)).toEqual({ 'src/notas.txt': 'nota', 'src/paquete/docs/guide.txt': 'guia', 'src/paquete/readme.txt': 'hola' });
  });

  it('a refused start leaves the preparing header and unlocks the buttons', async () => {
    const root = tree({ 'src/x.txt': 'x', 'dest/': '' });
    const [file, dest] = [join(root, 'src/x.txt'), join(root, 'dest')];
    await serve.scriptDialogs([[file], dest]);
    await pickSourceAndDestination(page, { file: file }, dest);
    const before = (await logLines(page)).length;
    // Every request the page can make passes the back end's checks; what is
    // left is the back end's answer when it cannot start the job's thread.
    const refusal = 'No se pudo iniciar el trabajo: Resource temporarily unavailable';
    await page.route('**/ipc/start_operation', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(refusal) }),
    );
    try {
      await button(page, 'Copiar').click();
      await waitForLine(page, `No se pudo iniciar la operacion: ${refusal}`);
    } finally {
      await page.unroute('**/ipc/start_operation');
    }
    expect(await linesAfter(page, before)).toEqual(['Lanzando operacion copy.', `No se pudo iniciar la operacion: ${refusal}`]);
    expect(await progressHeader(page)).toEqual(['Preparando operacion...', '0.0%']);
    expect(await disabledStates(OPERATION_CONTROLS)).toEqual(Array(5).fill(false));
    expect(readTree(dest)).toEqual({});
  });

  it('a job that ends in a fatal error says so in the header and in red', async () => {
    const root = tree({ 'dest/': '' });
    const [missing, dest] = [join(root, 'no-existe.txt'), join(root, 'dest')];
    await serve.scriptDialogs([[missing], dest]);
    await pickSourceAndDestination(page, { file: missing }, dest);
    const before = (await logLines(page)).length;

    await button(page, 'Copiar').click();
    await waitForLine(page, 'Operacion finalizada con incidencias. Revisa el log.');
    const lines = await linesAfter(page, before);
    expect(lines.slice(0, 2)).toEqual(['Lanzando operacion copy.', 'Calculando tamano total...']);
    // The missing source is named first.
    expect(lines[2]).toBe(`Error: no se pudo leer ${missing}`);
    expect(lines[3]).toMatch(/^Error fatal: /);
    expect(lines.some((line) => line.startsWith('Operacion completada.'))).toBe(false);
    expect(await progressHeader(page)).toEqual(['Operación fallida', '0.0%']);
    expect(await page.getByText('Fallida', { exact: true }).count()).toBe(1);
    expect(await disabledStates(OPERATION_CONTROLS)).toEqual(Array(5).fill(false));
    const fatal = page.locator('.log-line', { hasText: /^Error fatal: / });
    expect(await fatal.getAttribute('class')).toBe('log-line error');
  });

  it('alerts instead of starting when sources or destination are missing', async () => {
    const messagesBefore = (await serve.dialogCalls()).filter((c) => c.kind === 'message').length;
    await button(page, 'Copiar').click();
    await expect
      .poll(async () => (await serve.dialogCalls()).filter((c) => c.kind === 'message').slice(messagesBefore))
      .toEqual([{ kind: 'message', message: 'Agrega al menos un archivo o carpeta de origen.' }]);
    expect(await logLines(page)).toEqual(['Listo.']);
    expect(await button(page, 'Limpiar').isDisabled()).toBe(true);
  });

  it('a blank destination is refused by the page, not sent', async () => {
    const root = tree({ 'src/x.txt': 'x' });
    const file = join(root, 'src/x.txt');
    await serve.scriptDialogs([[file], '   ']);
    await pickSourceAndDestination(page, { file: file }, '   ');
    const seen = (await serve.dialogCalls()).length;
    const before = (await logLines(page)).length;
    const starts: string[] = [];
    page.on('request', (r) => r.url().endsWith('/ipc/start_operation') && starts.push(r.url()));
    await button(page, 'Copiar').click();
    await expect.poll(async () => (await serve.dialogCalls()).slice(seen)).toEqual([
      {
        kind: 'message',
        message:
          'Destino no válido: «   » no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo /home/usuario/copia) o usa Examinar.',
      },
    ]);
    expect(await linesAfter(page, before)).toEqual([]);
    expect(starts).toEqual([]);
  });
});
