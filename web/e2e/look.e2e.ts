// The theme as drawn: layout at both breakpoints, colours of log lines, the
// clipped bar, and screenshots kept in artifacts/ for a person to look at.
import { mkdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from './browser';
import { ARTIFACTS, openPage, waitForLine } from './helpers';
import { startServe, type Serve } from './server';
import { imageDifference } from './pageChecks';

let serve: Serve;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  serve = await startServe();
  browser = await openBrowser();
  page = browser.page;
});

afterAll(async () => {
  await browser?.close();
  await serve?.stop();
});

const style = (selector: string, property: string) =>
  page.locator(selector).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);

async function fillWithAJob() {
  await serve.emit([
    { event: 'operation://log', payload: { message: 'Calculando tamano total...' } },
    { event: 'operation://log', payload: { message: 'Tamano total: 12.40 MB' } },
    { event: 'operation://log', payload: { message: 'Procesado: C:\\Proyectos\\cliente\\entregas\\2024\\informe-final.pdf' } },
    { event: 'operation://log', payload: { message: 'Error procesando C:\\Proyectos\\bloqueado.tmp: Acceso denegado. (os error 5)' } },
    { event: 'operation://log', payload: { message: 'Carpeta agregada: C:\\Proyectos' } },
    { event: 'operation://progress', payload: { percent: 62.45, text: 'Copiando informe-final.pdf' } },
  ]);
  await waitForLine(page, 'Carpeta agregada: C:\\Proyectos');
}

describe('look', () => {
  it('wide window: two columns, theme values, coloured lines', async () => {
    await page.setViewportSize({ width: 1180, height: 860 });
    await openPage(page, serve);
    await fillWithAJob();
    expect((await style('.main-grid', 'grid-template-columns')).split(' ')).toHaveLength(2);
    const table: [string, string, string][] = [
      [':root', '--primary', '#2ec4b6'],
      [':root', '--terminal', '#b5f58a'],
      ['.card', 'border-radius', '22px'],
      ['.card', 'padding', '24px'],
      ['.btn-primary', 'background-color', 'rgb(46, 196, 182)'],
      ['.btn-accent', 'background-color', 'rgb(255, 159, 28)'],
      ['.log-terminal', 'color', 'rgb(181, 245, 138)'],
      ['.log-line.error', 'color', 'rgb(255, 147, 131)'],
      ['.log-line.success', 'color', 'rgb(130, 255, 216)'],
      ['.eyebrow', 'text-transform', 'uppercase'],
      ['.hero h1', 'font-size', '47.2px'],
      ['.progress-bar-bg', 'overflow', 'hidden'],
      ['.reveal', 'animation-duration', '0.42s'],
      ['.delay-4', 'animation-delay', '0.26s'],
    ];
    for (const [selector, property, expected] of table) {
      expect((await style(selector, property)).trim(), `${selector} ${property}`).toBe(expected);
    }
    expect(await page.locator('.progress-header strong').innerText()).toBe('62.5%');
    await page.waitForTimeout(600);
    await page.screenshot({ path: `${ARTIFACTS}/page-1180x860.png` });
    await page.screenshot({ path: `${ARTIFACTS}/page-1180-full.png`, fullPage: true });
  });

  it('narrow view: one column, stacked heads and inputs', async () => {
    await page.setViewportSize({ width: 600, height: 1000 });
    await openPage(page, serve);
    await fillWithAJob();
    expect((await style('.main-grid', 'grid-template-columns')).split(' ')).toHaveLength(1);
    expect(await style('.section-head', 'flex-direction')).toBe('column');
    expect(await style('.input-group', 'flex-direction')).toBe('column');
    expect(await style('.card', 'padding')).toBe('18px');
    expect(await style('.app-shell', 'padding')).toBe('16px');
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(600);
    const field = await page.locator('.shortcut-grid .input-stack').boundingBox();
    expect(field!.height).toBeLessThan(200);
    await page.waitForTimeout(600);
    await page.screenshot({ path: `${ARTIFACTS}/page-600-full.png`, fullPage: true });
  });

  it('cards drop their blur only while events stream in; markup in a line stays text', async () => {
    await page.setViewportSize({ width: 1180, height: 860 });
    await openPage(page, serve);
    expect(await style('.card', 'backdrop-filter')).toBe('blur(18px)');
    const hostile = '<img src=x onerror="document.title=\'x\'">Procesado: a & <b>b</b>';
    await serve.emit([{ event: 'operation://log', payload: { message: hostile } }]);
    await waitForLine(page, hostile);
    expect(await style('.card', 'backdrop-filter')).toBe('none');
    expect(await page.locator('.log-terminal img, .log-terminal b').count()).toBe(0);
    expect(await page.title()).not.toBe('x');
    await expect.poll(() => style('.card', 'backdrop-filter'), { timeout: 5000 }).toBe('blur(18px)');
  });

  it('while events stream in, the page looks the same: a shadow from four pieces, the glows and the background as pictures', async () => {
    await page.setViewportSize({ width: 1180, height: 860 });
    await openPage(page, serve);
    // The same progress, again and again: the page streams, nothing it shows changes.
    const progress = [{ event: 'operation://progress', payload: { percent: 40, text: 'Copiando informe.pdf' } }];
    await serve.emit(progress);
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForTimeout(1500); // the reveal animations, and the stream gone quiet
    const shell = page.locator('.app-shell');
    expect(await shell.getAttribute('data-streaming')).toBeNull();
    const shot = async () => (await page.screenshot()).toString('base64');
    const card = page.locator('.card[data-split-shadow]');
    const atRest = await shot();
    expect(await card.evaluate((el) => getComputedStyle(el).boxShadow)).not.toBe('none');
    expect(await page.locator('.backdrop-picture').count()).toBe(0);

    let sending = true;
    const keepStreaming = (async () => {
      while (sending) {
        await serve.emit(progress);
        await new Promise((ok) => setTimeout(ok, 200));
      }
    })();
    try {
      await page.locator('.app-shell[data-streaming] .backdrop-picture').waitFor();
      expect(await card.evaluate((el) => getComputedStyle(el).boxShadow)).toBe('none');
      expect(await page.locator('.ambient').first().evaluate((el) => getComputedStyle(el).filter)).toBe('none');
      expect(await style('body', 'background-image')).toBe('none');
      const streaming = await shot();
      // Without the pieces, then without the glows' pictures, then without
      // the background's, the view changes: the comparison can tell each.
      await page.addStyleTag({ content: '.card-shadow { display: none !important; }' });
      const noShadow = await shot();
      await page.addStyleTag({ content: '.ambient::after { display: none !important; }' });
      const noGlow = await shot();
      await page.addStyleTag({ content: '.backdrop-picture { display: none !important; }' });
      const noBackdrop = await shot();
      expect(await shell.getAttribute('data-streaming')).not.toBeNull();

      const same = await page.evaluate(imageDifference, [atRest, streaming] as [string, string]);
      expect(same.largest, JSON.stringify(same)).toBeLessThanOrEqual(6);
      for (const [before, after] of [
        [atRest, noShadow],
        [noShadow, noGlow],
        [noGlow, noBackdrop],
      ]) {
        const changed = await page.evaluate(imageDifference, [before, after] as [string, string]);
        expect(changed.largest).toBeGreaterThan(12);
        expect(changed.pixels).toBeGreaterThan(10 * Math.max(1, same.pixels));
      }
    } finally {
      sending = false;
      await keepStreaming;
    }
    // Once the stream is quiet the body draws its own gradients again.
    await page.locator('.backdrop-picture').waitFor({ state: 'detached' });
    expect(await style('body', 'background-image')).toContain('gradient');
  });

  it('the about dialog over the page', async () => {
    await page.setViewportSize({ width: 1180, height: 860 });
    await openPage(page, serve);
    await page.getByRole('button', { name: 'Acerca de' }).click();
    await page.locator('.about-modal').waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${ARTIFACTS}/about-1180x860.png` });
  });
});
