// The about dialog: one about_info call for the page's life, nothing drawn
// before it answers, closed by the backdrop and "Cerrar" only.
import type { Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { button, loadFresh, logLines, openPage } from './helpers';
import { holdIdleSockets, startServe, type Serve } from './server';
import pageManifest from '../package.json';

let serve: Serve;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  serve = await startServe();
  browser = await openBrowser();
  page = browser.page;
  // The product page is not reachable from here; answer it locally.
  await browser.context.route('https://ondaria.app/**', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: '<title>ondaria.app</title>' }),
  );
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
});

const dialog = () => page.locator('.about-modal');

describe('about dialog', () => {
  it('asks once, shows the record and closes only from the backdrop or Cerrar', async () => {
    await openPage(page, serve);
    const aboutCalls: Request[] = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/ipc/about_info')) aboutCalls.push(r);
    });

    await button(page, 'Acerca de').click();
    await dialog().waitFor();
    expect(await dialog().locator('.eyebrow').innerText()).toBe('ONDARIA');
    expect(await dialog().locator('h2.about-title').innerText()).toBe('Hecho para resolver, compartido para ayudar.');
    expect(await dialog().locator('.about-sub').textContent()).toBe(
      'Ondaria nace de un problema real con el que peleo cada semana: Windows no quiere abrir carpetas profundas. ' +
        'Lo construí para mí; lo comparto porque a ti también puede pasarte.',
    );
    const meta = await dialog().locator('.about-meta > *').allTextContents();
    expect(meta).toEqual([`Versión: ${pageManifest.version}`, 'Licencia: MIT', '(c) 2026 Los autores de Ondaria']);
    const link = dialog().locator('a.pill.pill--primary');
    expect(await link.textContent()).toBe('Ver en ondaria.app');
    expect(await link.getAttribute('href')).toBe('https://ondaria.app');
    expect(await link.getAttribute('target')).toBe('_blank');
    expect(await link.getAttribute('rel')).toBe('noreferrer');

    for (const inside of ['.about-sub', '.about-meta', '.about-title', '.eyebrow']) {
      await dialog().locator(inside).click();
      expect(await dialog().count(), `click on ${inside}`).toBe(1);
    }

    const popup = browser.context.waitForEvent('page');
    await link.click();
    const opened = await popup;
    await opened.waitForLoadState();
    expect(await opened.evaluate(() => document.referrer)).toBe('');
    await opened.close();
    expect(await dialog().count()).toBe(1);

    await page.locator('.about-backdrop').click({ position: { x: 8, y: 8 } });
    expect(await page.locator('.about-backdrop').count()).toBe(0);

    await button(page, 'Acerca de').click();
    expect(await dialog().count()).toBe(1);
    await dialog().getByRole('button', { name: 'Cerrar' }).click();
    expect(await page.locator('.about-backdrop').count()).toBe(0);

    expect(aboutCalls.length).toBe(1);
    expect(await logLines(page)).toEqual(['Listo.']);
  });

  it('draws nothing until the record arrives and nothing at all when the call fails', async () => {
    let fail!: () => void;
    const held = new Promise<void>((r) => (fail = r));
    let calls = 0;
    await page.route('**/ipc/about_info', async (route) => {
      calls += 1;
      await held;
      await route.fulfill({ status: 400, contentType: 'application/json', body: '"caido"' });
    });
    await openPage(page, serve);
    await button(page, 'Acerca de').click();
    await page.waitForTimeout(200);
    expect(await page.locator('.about-backdrop').count()).toBe(0);
    fail();
    await page.waitForTimeout(200);
    await button(page, 'Acerca de').click();
    await page.waitForTimeout(200);
    expect(await page.locator('.about-backdrop').count()).toBe(0);
    expect(calls).toBe(1);
    expect(await logLines(page)).toEqual(['Listo.']);
    await page.unrouteAll({ behavior: 'wait' });
  });

  it('the footer links to the product page in a new window without referrer', async () => {
    await openPage(page, serve);
    const footer = page.locator('footer.app-footer');
    expect(await footer.textContent()).toBe('Ondaria · gratuito ·ondaria.app →');
    const link = footer.locator('a');
    expect([await link.getAttribute('href'), await link.getAttribute('target'), await link.getAttribute('rel')]).toEqual([
      'https://ondaria.app',
      '_blank',
      'noreferrer',
    ]);
  });

  it('a refused event stream is reported once and the later subscriptions are not made', async () => {
    let streams = 0;
    await page.route((url: URL) => url.pathname === '/events', (route) => {
      streams += 1;
      return route.fulfill({ status: 403, body: 'Forbidden' });
    });
    await loadFresh(page, serve);
    await expect.poll(() => logLines(page)).toHaveLength(2);
    const lines = await logLines(page);
    expect(lines[0]).toBe('Listo.');
    expect(lines[1].startsWith('No se pudo enlazar con el runtime de Ondaria: ')).toBe(true);
    await page.waitForTimeout(300);
    expect(streams).toBe(1);
    expect(await logLines(page)).toHaveLength(2);
    await page.unrouteAll({ behavior: 'wait' });
  });

  it('reads the event stream on the page itself where no worker can start', async () => {
    const own = await page.context().newPage();
    try {
      await own.addInitScript(() => {
        // As a policy that forbids workers would leave it.
        (window as unknown as { Worker: unknown }).Worker = undefined;
      });
      await openPage(own, serve);
      const lines = ['Procesado: a', 'Procesado: b', 'Operacion completada. Exitos: 2, Errores: 0.'];
      await serve.emit([
        ...lines.map((message) => ({ event: 'operation://log', payload: { message } })),
        { event: 'operation://progress', payload: { percent: 100, text: 'Completado' } },
      ]);
      await expect.poll(() => logLines(own)).toEqual(['Listo.', ...lines]);
      await expect.poll(() => own.locator('.progress-header strong').innerText()).toBe('100.0%');
    } finally {
      await own.close();
    }
  });
});

// A connection takes a slot only once it has shown the key: a local process
// holding more keyless sockets than there are slots locks the page out of nothing.
describe('a server crowded with idle keyless sockets', () => {
  it('the page opens, lists the drive letters and shows the about record', async () => {
    const closeIdle = await holdIdleSockets(serve, 600);
    try {
      await openPage(page, serve);
      await button(page, 'Acerca de').click();
      await expect.poll(() => dialog().innerText()).toContain(pageManifest.version);
    } finally {
      closeIdle();
    }
  });
});
