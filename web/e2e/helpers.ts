// Shared steps for the end-to-end suites: temporary trees, opening the page
// once its event stream is connected, reading the terminal.
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  closeSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  truncateSync,
  writeFileSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { Serve } from './server';

export const ARTIFACTS = new URL('../artifacts/', import.meta.url).pathname;

export function tempTree(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), 'ondaria-e2e-'));
  for (const [rel, content] of Object.entries(files)) {
    const path = join(root, rel);
    mkdirSync(join(path, '..'), { recursive: true });
    if (rel.endsWith('/')) mkdirSync(path, { recursive: true });
    else writeFileSync(path, content);
  }
  return root;
}

export function removeTree(root: string) {
  rmSync(root, { recursive: true, force: true });
}

/**
 * A file of `length` bytes that is a hole but for one byte every `every`
 * bytes: it costs nothing to make, and a copy (which passes holes at once)
 * reads one small piece per step, so slowed reads pace it evenly.
 */
export function sparseWithData(path: string, length: number, every: number) {
  writeFileSync(path, '');
  truncateSync(path, length);
  const fd = openSync(path, 'r+');
  for (let at = 0; at < length; at += every) writeSync(fd, 'x', at);
  closeSync(fd);
}

/** Every file under `root`, relative path -> content. */
export function readTree(root: string): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (dir: string, prefix: string) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path, `${prefix}${name}/`);
      else out[prefix + name] = readFileSync(path, 'utf8');
    }
  };
  walk(root, '');
  return out;
}

/** A small archive made with bsdtar (libarchive-tools), from the files of `dir`. */
export function makeZip(zipPath: string, dir: string) {
  execFileSync('bsdtar', ['--format', 'zip', '-cf', zipPath, '-C', dir, '.']);
}

/** A stand-in for the file manager, so opening a drive starts nothing real. */
export function fakeFileManager(root: string): { path: string; calls: () => string[] } {
  const bin = join(root, 'bin');
  const record = join(root, 'opened.txt');
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${record}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return {
    path: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    calls: () => {
      try {
        return readFileSync(record, 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
  };
}

/** Opens the page and waits until its event stream is up, the job state and the first refresh answered. */
export async function openPage(page: Page, serve: Serve) {
  const stream = page.waitForResponse((r) => r.url().includes('/events'));
  const state = page.waitForResponse((r) => r.url().endsWith('/ipc/get_operation_state'));
  const refresh = page.waitForResponse((r) => r.url().endsWith('/ipc/get_virtual_drive_status'));
  await loadFresh(page, serve);
  await Promise.all([stream, state, refresh]);
  await expect.poll(() => logLines(page)).toEqual(['Listo.']);
}

/** A fresh load: going to the same address with only a fragment would not reload the page. */
export async function loadFresh(page: Page, serve: Serve) {
  await page.goto('about:blank');
  await page.goto(serve.url);
}

export function logLines(page: Page): Promise<string[]> {
  return page.locator('.log-terminal .log-line').allTextContents();
}

export async function waitForLine(page: Page, line: string, timeout = 20_000) {
  await expect.poll(() => logLines(page), { timeout }).toContain(line);
}

/** Lines written since `before` lines were there. */
export async function linesAfter(page: Page, before: number): Promise<string[]> {
  return (await logLines(page)).slice(before);
}

export function button(page: Page, name: string) {
  return page.getByRole('button', { name, exact: true });
}

/** The Examinar button beside the destination field. */
export function destinationBrowse(page: Page) {
  return page.locator('.input-group').filter({ has: page.locator('#destination') }).getByRole('button');
}

/**
 * Adds one file or folder and sets the destination through the scripted
 * pickers, each answered before the next opens: a user cannot click past a
 * modal picker, and two calls sent at once may reach the back end in either order.
 */
export async function pickSourceAndDestination(page: Page, source: { file: string } | { folder: string }, dest: string) {
  if ('file' in source) {
    await button(page, 'Agregar archivos').click();
    await waitForLine(page, `Archivo agregado: ${source.file}`);
  } else {
    await button(page, 'Agregar carpeta').click();
    await waitForLine(page, `Carpeta agregada: ${source.folder}`);
  }
  await destinationBrowse(page).click();
  await waitForLine(page, `Destino establecido: ${dest}`);
}

/** Holds a back-end command at the page's edge until released, so the state before its answer can be seen. */
export async function holdCommand(page: Page, command: string): Promise<() => Promise<void>> {
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  let continued: Promise<void> = Promise.resolve();
  await page.route(`**/ipc/${command}`, (route) => {
    continued = gate.then(() => route.continue());
    return continued;
  });
  return async () => {
    release();
    await continued;
    await page.unroute(`**/ipc/${command}`);
  };
}

export async function progressHeader(page: Page): Promise<[string, string]> {
  const header = page.locator('.progress-header');
  return [await header.locator('span').innerText(), await header.locator('strong').innerText()];
}

/** A folder of exactly `length` characters under `root`, nested folders of up to 200-character names. */
export function deepFolderOf(root: string, length: number): string {
  const last = 'la-carpeta-que-importa';
  let path = root;
  let n = 0;
  const segment = () => `${String(n++).padStart(3, '0')}-${'carpeta-profunda-'.repeat(12)}`.slice(0, 200);
  while (path.length + 201 + 1 + last.length <= length) path = join(path, segment());
  const rest = length - path.length - 2 - last.length;
  if (rest > 0) path = join(path, 'r'.repeat(rest));
  path = join(path, last);
  mkdirSync(path, { recursive: true });
  return path;
}
