// Steps on the real page in WebKitGTK, the engine of the Linux window: the
// same page and server as the Chromium suites, driven over WebDriver.
import { expect } from 'vitest';
import type { Serve } from './server';
import type { WebKitBrowser } from './webdriver';

export function logLines(browser: WebKitBrowser): Promise<string[]> {
  return browser.evaluate(() => [...document.querySelectorAll('.log-terminal .log-line')].map((l) => l.textContent ?? ''));
}

export async function waitForLine(browser: WebKitBrowser, line: string, timeout = 20_000) {
  await expect.poll(() => logLines(browser), { timeout, interval: 100 }).toContain(line);
}

/**
 * Opens the page afresh and waits for its first line and the answer of its
 * first drive refresh (the chips are drawn from it); a job's lines reach a
 * page whose stream is not up yet through the job's state, so nothing waits
 * for the stream itself.
 */
export async function openPage(browser: WebKitBrowser, serve: Serve) {
  await browser.goto('about:blank');
  await browser.goto(serve.url);
  await expect.poll(() => logLines(browser), { interval: 100 }).toEqual(['Listo.']);
  await expect
    .poll(() => browser.evaluate(() => document.querySelectorAll('#drive-letter option').length), { interval: 100 })
    .toBeGreaterThan(0);
}

export const activeText = (browser: WebKitBrowser) =>
  browser.evaluate(() => (document.activeElement as HTMLElement | null)?.textContent?.trim() ?? '');

export const isDisabled = (browser: WebKitBrowser, text: string) =>
  browser.evaluate(
    (t) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === t)?.disabled ?? null,
    text,
  );

/**
 * Waits until the page's event stream is up, told by an event that only the
 * stream brings: for events that no job state will bring again (the
 * server's stand-in job), a page must be listening before they are sent.
 */
export async function waitForStream(browser: WebKitBrowser, serve: Serve) {
  const text = 'Preparando operacion...';
  await expect
    .poll(
      async () => {
        await serve.emit([{ event: 'operation://progress', payload: { percent: 0, text } }]);
        return browser.evaluate(() => document.querySelector('.progress-header span')?.textContent);
      },
      { interval: 200 },
    )
    .toBe(text);
}

export async function waitForElement(browser: WebKitBrowser, css: string) {
  await expect.poll(() => browser.evaluate((c) => document.querySelectorAll(c).length, css), { interval: 100 }).toBeGreaterThan(0);
}
