// Where the window's idle memory goes, page by page: MiniBrowser with the
// window's WebKit settings, idle, showing in turn a blank page, one line of
// text, the page's look without its script (what it draws at rest, saved
// with its style sheet inlined), and the page itself. The window's own
// navigation rules let it open no other page, hence MiniBrowser; the
// differences between these, not their totals, are the figures to read.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchWebKit, WINDOW_ENVIRONMENT } from './webkitMiniBrowser.mjs';
import { settle, treePss } from './windowMemory.mjs';

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const SIZE = { width: 1180, height: 860, environment: WINDOW_ENVIRONMENT };

// Runs in the page at rest: its markup as drawn, scripts taken out, its style sheets inlined.
function lookWithoutScript() {
  const copy = document.documentElement.cloneNode(true);
  copy.querySelectorAll('script, link').forEach((node) => node.remove());
  const style = document.createElement('style');
  style.textContent = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules].map((rule) => rule.cssText)).join('\n');
  copy.querySelector('head').append(style);
  return `<!doctype html>\n${copy.outerHTML}`;
}

async function idleTree(url) {
  const browser = await launchWebKit(SIZE);
  try {
    await browser.page.goto(url);
    await sleep(5000);
    await settle(browser.pid);
    const { total, parts } = treePss(browser.pid);
    // The driver is the bench's, not the engine's.
    const driver = parts.WebKitWebDriver ?? 0;
    delete parts.WebKitWebDriver;
    return { total: total - driver, parts };
  } finally {
    await browser.close();
  }
}

/** Process-tree PSS (MB) for each page, the page's own address given. */
export async function measurePageCost(pageUrl) {
  const work = mkdtempSync(join(tmpdir(), 'ondaria-bench-pagecost-'));
  try {
    const browser = await launchWebKit(SIZE);
    let look;
    try {
      await browser.page.goto(pageUrl);
      await browser.page.waitFor(() => document.querySelector('.log-terminal .log-line') !== null);
      await sleep(1500); // the reveal animations end
      look = await browser.page.evaluate(lookWithoutScript);
    } finally {
      await browser.close();
    }
    if (!look.includes('log-terminal') || look.includes('<script')) throw new Error('the saved look is not the page at rest');
    writeFileSync(join(work, 'text.html'), '<!doctype html><html lang="es"><meta charset="utf-8"><title>Ondaria</title><p>Listo.</p></html>');
    writeFileSync(join(work, 'look.html'), look);
    const pages = {
      blank: 'about:blank',
      'one line of text': `file://${join(work, 'text.html')}`,
      'the look without its script': `file://${join(work, 'look.html')}`,
      'the page': pageUrl,
    };
    const result = {};
    for (const [name, url] of Object.entries(pages)) result[name] = await idleTree(url);
    return result;
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
