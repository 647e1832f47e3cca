// The page's main scenarios in WebKitGTK, the engine of the Linux window:
// adding and copying, a short access drive, the about dialog from the
// keyboard, the roles screen readers get, and the layout after a big job.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { ARTIFACTS, deepFolderOf, fakeFileManager, readTree, removeTree, sparseWithData, tempTree } from './helpers';
import {
  backgroundInert,
  countDrawnLines,
  firstLineOf,
  mostLinesDrawn,
  overflowingParts,
  shortcutRowLook,
  stopPlace,
  stopPlaces,
  watchStopButton,
} from './pageChecks';
import { holdIdleSockets, slowReadsEnv, startServe, type Serve } from './server';
import { Key, openWebKit, type WebKitBrowser } from './webdriver';
import pageManifest from '../package.json';
import { activeText, isDisabled, logLines, openPage, waitForElement, waitForLine, waitForStream } from './webkitPage';

let serve: Serve;
let browser: WebKitBrowser;
let root: string;
let fileManager: ReturnType<typeof fakeFileManager>;
// Reads of the job's sources here take long: a copy passes holes at once, so
// only its reads can make it last.
let slow: string;

beforeAll(async () => {
  root = tempTree({ 'src/a.txt': 'alpha', 'src/b.txt': 'beta', 'src/folder/inner/c.txt': 'gamma', 'uno/dos/tres/': '' });
  fileManager = fakeFileManager(root);
  slow = realpathSync(tempTree({}));
  serve = await startServe({ PATH: fileManager.path, ...slowReadsEnv(slow, 100) });
  browser = await openWebKit();
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
  if (root) removeTree(root);
  if (slow) removeTree(slow);
});

const linesAfter = async (before: number) => (await logLines(browser)).slice(before);

describe('WebKitGTK: operations and shortcuts', () => {
  it('adds files, a folder and a destination, copies them and unlocks the buttons', async () => {
    await openPage(browser, serve);
    const [a, b, folder, dest] = ['src/a.txt', 'src/b.txt', 'src/folder', 'dest'].map((p) => join(root, p));
    await serve.scriptDialogs([[a, b], folder, dest]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${b}`);
    await browser.click(await browser.button('Agregar carpeta'));
    await waitForLine(browser, `Carpeta agregada: ${folder}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    expect(await browser.evaluate(() => [...document.querySelectorAll('.item-list .list-item')].map((i) => i.textContent))).toEqual([
      a,
      b,
      folder,
    ]);
    // The whole path is there to read on a field too narrow to show it.
    expect(await browser.evaluate(() => document.querySelector<HTMLInputElement>('#destination')!.title)).toBe(dest);

    const before = (await logLines(browser)).length;
    await browser.click(await browser.button('Copiar'));
    await waitForLine(browser, 'Operacion completada sin errores.');
    const lines = await linesAfter(before);
    expect(lines[0]).toBe('Lanzando operacion copy.');
    expect(lines).toContain('Operacion completada. Exitos: 3, Errores: 0.');
    expect(lines[lines.length - 2]).toMatch(/^Copiados 3 archivos \(14 B\) en 0:0\d\.$/);
    expect(readTree(dest)).toEqual({ 'a.txt': 'alpha', 'b.txt': 'beta', 'folder/inner/c.txt': 'gamma' });
    expect(await browser.evaluate(() => document.querySelector('.progress-header')!.textContent)).toBe('Completado100.0%');
    expect(await isDisabled(browser, 'Copiar')).toBe(false);
    // What a screen reader is told of the end, once.
    expect(await browser.evaluate(() => document.querySelector('[role="status"]')!.textContent)).toMatch(
      /^Copiados 3 archivos \(14 B\) en 0:0\d\. Operacion completada sin errores\.$/,
    );
  });

  it('asks before writing onto files already there; Omitir keeps them and the closing line counts them', async () => {
    await openPage(browser, serve);
    const fotos = join(root, 'fotos');
    const dest = join(root, 'dest-fotos');
    mkdirSync(fotos, { recursive: true });
    writeFileSync(join(fotos, 'a.jpg'), 'nueva a');
    writeFileSync(join(fotos, 'c.jpg'), 'nueva c');
    mkdirSync(join(dest, 'fotos'), { recursive: true });
    writeFileSync(join(dest, 'fotos', 'a.jpg'), 'vieja a');
    await serve.scriptDialogs([fotos, dest, 2]);
    const seen = (await serve.dialogCalls()).length;
    await browser.click(await browser.button('Agregar carpeta'));
    await waitForLine(browser, `Carpeta agregada: ${fotos}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    await browser.click(await browser.button('Copiar'));
    await waitForLine(browser, 'Operacion completada sin errores.');
    const choose = (await serve.dialogCalls()).slice(seen).filter((c) => c.kind === 'choose');
    expect(choose).toEqual([
      {
        kind: 'choose',
        options: {
          title: 'Ondaria',
          text: '1 archivo ya existe en el destino:\nfotos/a.jpg\n\n¿Qué quieres hacer?',
          buttons: ['Reemplazar los distintos', 'Reemplazar todos', 'Omitir', 'Cancelar'],
          default: 0,
        },
      },
    ]);
    const lines = await logLines(browser);
    expect(lines.at(-2)).toMatch(/^Copiado 1 archivo \(7 B\) en 0:0\d · 1 omitido\.$/);
    expect(readTree(dest)).toEqual({ 'fotos/a.jpg': 'vieja a', 'fotos/c.jpg': 'nueva c' });
  });

  it('verifies when asked, and retries the sources that failed', async () => {
    await openPage(browser, serve);
    const src = join(root, 'reintento');
    const dest = join(root, 'dest-reintento');
    mkdirSync(src, { recursive: true });
    writeFileSync(join(src, 'x.txt'), 'equis');
    writeFileSync(join(src, 'y.txt'), 'ye');
    // A folder where y.txt would go: that source fails, whatever the answer.
    mkdirSync(join(dest, 'y.txt', 'dentro'), { recursive: true });
    const checked = () => browser.evaluate(() => document.querySelector<HTMLInputElement>('.verify-option input')!.checked);
    expect(await checked()).toBe(false);
    await browser.click(await browser.find('.verify-option input'));
    await waitForLine(browser, 'Verificación activada.');
    expect(await checked()).toBe(true);
    await serve.scriptDialogs([[join(src, 'x.txt'), join(src, 'y.txt')], dest, 1]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${join(src, 'y.txt')}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    await browser.click(await browser.button('Copiar'));
    await waitForLine(browser, 'Operacion finalizada con incidencias. Revisa el log.');
    expect((await logLines(browser)).at(-2)).toMatch(/^Copiado 1 archivo \(5 B\) en 0:0\d · 1 verificado\.$/);

    rmSync(join(dest, 'y.txt'), { recursive: true });
    const before = (await logLines(browser)).length;
    await browser.click(await browser.button('Reintentar los fallidos'));
    await waitForLine(browser, 'Operacion completada sin errores.');
    const lines = await linesAfter(before);
    expect(lines.slice(0, 2)).toEqual(['Reintentando los fallidos: 1 origen.', 'Lanzando operacion copy.']);
    expect(lines.at(-2)).toMatch(/^Copiado 1 archivo \(2 B\) en 0:0\d · 1 verificado\.$/);
    expect(readTree(dest)).toEqual({ 'x.txt': 'equis', 'y.txt': 'ye' });
    expect(await isDisabled(browser, 'Reintentar los fallidos')).toBe(null);
  });

  it('creates a short access drive and removes it after confirming', async () => {
    await openPage(browser, serve);
    const deep = join(root, 'uno/dos/tres');
    await serve.scriptDialogs([deep]);
    await browser.click(await browser.button('Examinar', '.shortcut-grid'));
    await waitForLine(browser, `Carpeta para acceso corto: ${deep}`);
    const letter = await browser.evaluate(() => document.querySelector<HTMLSelectElement>('#drive-letter')!.value);
    const before = (await logLines(browser)).length;
    await browser.click(await browser.button('Crear acceso y abrir'));
    // The line names the folder the file manager was given.
    await expect.poll(() => fileManager.calls().length, { timeout: 10_000 }).toBe(1);
    const opened = fileManager.calls()[0];
    expect(opened.endsWith(`/ondaria-drives/${letter[0]}/`)).toBe(true);
    await waitForLine(browser, `Explorador abierto en ${opened}`);
    expect(await linesAfter(before)).toEqual([
      `Creando acceso corto ${letter}...`,
      `Acceso ${letter} listo para: ${deep}`,
      `Explorador abierto en ${opened}`,
    ]);

    await serve.scriptDialogs([true]);
    await browser.click(await browser.button('Quitar', '.drive-item'));
    await waitForLine(browser, `Acceso ${letter} quitado.`);
    await expect.poll(() => browser.evaluate(() => document.querySelectorAll('.drive-item').length)).toBe(0);
  });
});

describe('WebKitGTK: long paths and the stop button', () => {
  it('a 3,000-character folder keeps its row to two lines, its end and its buttons in view', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await openPage(browser, serve);
    const deep = deepFolderOf(root, 3000);
    await serve.scriptDialogs([deep]);
    await browser.click(await browser.button('Examinar', '.shortcut-grid'));
    await waitForLine(browser, `Carpeta para acceso corto: ${deep}`);
    await browser.click(await browser.button('Crear acceso y abrir'));
    await waitForElement(browser, '.drive-item');
    try {
      for (const width of [1180, 980]) {
        await browser.setViewport(width, 860);
        // This harness draws few frames, and the row is fitted when one is drawn.
        await expect
          .poll(async () => (await browser.evaluate(shortcutRowLook)).lines, { interval: 200, timeout: 20_000 })
          .toBe(2);
        const look = await browser.evaluate(shortcutRowLook);
        expect(look.shown).toContain('…');
        expect(look.shown.endsWith('/la-carpeta-que-importa')).toBe(true);
        expect(look).toMatchObject({ title: deep, spoken: deep, controlsInView: true, fieldAtEnd: true });
        await browser.evaluate(() => document.querySelector('.drive-item')!.scrollIntoView({ block: 'center' }));
        await browser.screenshot(`${ARTIFACTS}/webkit-shortcut-deep-${width}.png`);
      }
    } finally {
      await browser.setViewport(1180, 860);
    }
    await serve.scriptDialogs([true]);
    await browser.click(await browser.button('Quitar', '.drive-item'));
    await expect.poll(() => browser.evaluate(() => document.querySelectorAll('.drive-item').length)).toBe(0);
  });

  it('Detener stays in one place through a job whose progress text wraps', async () => {
    // The header names the file in hand: a long name takes it over two lines.
    const name = 'informe trimestral de ventas y devoluciones '.repeat(5).slice(0, 240) + '.bin';
    const big = join(slow, name);
    sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
    const dest = join(root, 'dest-stop');
    await openPage(browser, serve);
    await serve.scriptDialogs([[big], dest]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${big}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    const header = () => browser.evaluate(() => document.querySelector('.progress-header span')!.textContent);
    const places: string[] = [];
    // Every frame from here on: where the button sits while it shows.
    await browser.evaluate(watchStopButton);
    await browser.click(await browser.button('Copiar'));
    // As soon as it shows, before the header has named the file.
    await expect.poll(() => browser.evaluate(stopPlace), { interval: 20 }).not.toContain('hidden');
    places.push(await browser.evaluate(stopPlace));
    await expect.poll(header, { interval: 50 }).toBe(name);
    places.push(await browser.evaluate(stopPlace));
    await browser.evaluate(() => document.querySelector('.progress-header')!.scrollIntoView({ block: 'center' }));
    await browser.screenshot(`${ARTIFACTS}/webkit-progress-long-text.png`);
    await browser.click(await browser.find('.progress-stop'));
    await waitForLine(browser, 'Operacion finalizada con incidencias. Revisa el log.', 30_000);
    expect(new Set(places).size, places.join(' | ')).toBe(1);
    expect(places[0]).not.toContain('hidden');
    // Through the whole job, its stop included (the job may end a moment
    // after it, so no single look can be sure to catch that), one place.
    const seen = await browser.evaluate(stopPlaces);
    expect(seen.places).toEqual([places[0]]);
    expect(seen.frames).toBeGreaterThan(5);
    expect(await browser.evaluate(stopPlace)).toContain('hidden');
    // The job made the destination, and a stop leaves no folder it made.
    expect(existsSync(dest)).toBe(false);
  });

  // A stop goes past whatever else the page waits for: a question left open
  // and drive calls that hang, as they do with a dead network drive.
  it('Detener stops the job while a dialog is open and the drive calls hang', async () => {
    const big = join(slow, 'mientras-espera.bin');
    sparseWithData(big, 16 * 1024 ** 3, 64 * 1024 ** 2);
    const [dest, deep] = [join(root, 'dest-busy'), join(root, 'uno/dos/tres')];
    await openPage(browser, serve);
    await serve.scriptDialogs([[big], dest, { hold: true, then: deep }]);
    await browser.click(await browser.button('Agregar archivos'));
    await waitForLine(browser, `Archivo agregado: ${big}`);
    await browser.click(await browser.button('Examinar', '.input-group'));
    await waitForLine(browser, `Destino establecido: ${dest}`);
    await browser.click(await browser.button('Copiar'));
    await expect.poll(() => browser.evaluate(stopPlace), { interval: 50 }).not.toContain('hidden');

    const callsBefore = (await serve.dialogCalls()).length;
    await browser.click(await browser.button('Examinar', '.shortcut-grid'));
    await expect.poll(async () => (await serve.dialogCalls()).length).toBe(callsBefore + 1);
    await serve.closeDriveGate(true);
    try {
      await browser.click(await browser.button('Actualizar letras'));
      await expect.poll(() => serve.drivesWaiting()).toBeGreaterThan(0);
      await browser.click(await browser.find('.progress-stop'));
      await waitForLine(browser, 'Operacion finalizada con incidencias. Revisa el log.', 30_000);
      // Both are still under way: the stop did not wait for them.
      expect(await serve.drivesWaiting()).toBeGreaterThan(0);
      expect(await logLines(browser)).not.toContain(`Carpeta para acceso corto: ${deep}`);
      expect(existsSync(dest)).toBe(false);
    } finally {
      await serve.closeDriveGate(false);
      await serve.releaseDialogs();
    }
    // And each still ends as it would have.
    await waitForLine(browser, `Carpeta para acceso corto: ${deep}`);
    await expect.poll(() => serve.drivesWaiting()).toBe(0);
  });
});

// A connection takes a slot only once it has shown the key: a local process
// holding more keyless sockets than there are slots locks the page out of nothing.
describe('WebKitGTK: a server crowded with idle keyless sockets', () => {
  it('the page opens, lists the drive letters and shows the about record', async () => {
    const closeIdle = await holdIdleSockets(serve, 600);
    try {
      await openPage(browser, serve);
      await browser.click(await browser.button('Acerca de'));
      await waitForElement(browser, '.about-modal');
      await expect
        .poll(() => browser.evaluate(() => document.querySelector<HTMLElement>('.about-modal')!.innerText))
        .toContain(pageManifest.version);
      await browser.press(Key.Escape);
    } finally {
      closeIdle();
    }
  });
});

describe('WebKitGTK: keyboard and screen readers', () => {
  it('the about dialog takes focus, keeps Tab inside, closes on Escape and gives focus back', async () => {
    await openPage(browser, serve);
    await browser.click(await browser.button('Acerca de'));
    await waitForElement(browser, '.about-modal');
    const dialog = await browser.find('.about-modal');
    expect(await browser.role(dialog)).toBe('dialog');
    expect(await browser.label(dialog)).toBe('Hecho para resolver, compartido para ayudar.');
    expect(await browser.evaluate(() => document.querySelector('.about-modal')!.getAttribute('aria-modal'))).toBe('true');
    await expect.poll(() => activeText(browser)).toBe('Cerrar');
    expect(await browser.evaluate(backgroundInert)).toBe(true);

    const walk: string[] = [];
    for (let i = 0; i < 3; i++) {
      await browser.press(Key.Tab);
      walk.push(await activeText(browser));
    }
    await browser.press(Key.Shift, Key.Tab);
    walk.push(await activeText(browser));
    expect(walk).toEqual(['Ver en ondaria.app', 'Cerrar', 'Ver en ondaria.app', 'Cerrar']);

    // A selection from the panel's text let go over the backdrop closes nothing.
    const text = await browser.evaluate(firstLineOf, '.about-sub');
    await browser.drag(text, { x: 6, y: 6 });
    expect(await browser.evaluate(() => getSelection()!.toString())).toContain('Hecho para resolver');
    expect(await browser.evaluate(() => document.querySelectorAll('.about-modal').length)).toBe(1);

    await browser.press(Key.Escape);
    await expect.poll(() => browser.evaluate(() => document.querySelectorAll('.about-backdrop').length)).toBe(0);
    await expect.poll(() => activeText(browser)).toBe('Acerca de');
    expect(await browser.evaluate(() => document.querySelector<HTMLElement>('main.app-container')!.inert)).toBe(false);
  });

  it('chips, progress bar and terminal have their roles, names and states', async () => {
    await openPage(browser, serve);
    const strip = await browser.find('.letter-strip');
    expect([await browser.role(strip), await browser.label(strip)]).toEqual(['group', 'Letras libres sugeridas']);
    expect(
      await browser.evaluate(() =>
        [...document.querySelectorAll('.letter-chip')].map((c) => [c.textContent, c.getAttribute('aria-pressed')]),
      ),
    ).toContainEqual(['Z:', 'true']);
    // Sent once the page's stream is up, or it is lost.
    await waitForStream(browser, serve);
    await serve.emit([{ event: 'operation://progress', payload: { percent: 62.45, text: 'Copiando informe.pdf' } }]);
    const bar = await browser.find('.progress-bar-bg');
    expect(await browser.role(bar)).toBe('progressbar');
    await expect
      .poll(() => browser.evaluate(() => document.querySelector('.progress-bar-bg')!.getAttribute('aria-valuetext')))
      .toBe('62.5%');
    const terminal = await browser.find('.log-terminal');
    expect([await browser.role(terminal), await browser.label(terminal)]).toEqual(['log', 'Terminal']);
  });
});

describe('WebKitGTK: layout after a big job', () => {
  it('the page narrows with the window after 30,000 lines, down to the minimum width', async () => {
    await openPage(browser, serve);
    await waitForStream(browser, serve);
    await browser.evaluate(countDrawnLines);
    await serve.standInJob(30_000);
    await waitForLine(browser, 'Operacion completada sin errores.', 120_000);
    expect(await browser.evaluate(() => document.querySelector('.log-terminal')!.getAttribute('data-lines'))).toBe('30004');
    // While lines pour in, only those in view and at the newest end are elements.
    expect(await browser.evaluate(mostLinesDrawn)).toBeLessThan(1_000);
    // At rest, the lines near view are drawn.
    await expect
      .poll(() => browser.evaluate(() => document.querySelectorAll('.log-line').length), { timeout: 10_000 })
      .toBeLessThan(3_000);
    try {
      for (const width of [1180, 1100, 1000, 980]) {
        await browser.setViewport(width, 860);
        await new Promise((r) => setTimeout(r, 200));
        expect(await browser.evaluate(overflowingParts), `${width} px`).toEqual([]);
      }
    } finally {
      await browser.setViewport(1180, 860);
    }
  });
});
