// Headless Chromium driven over its DevTools pipe with nothing but
// Runtime.evaluate. A test driver enables network tracking on the page and its
// workers, which reports every piece of a streamed response to the driver: a
// second process working along with the page, which the page's frame times
// would then include. Here nothing is watched but what the bench asks for.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export async function launchBareChromium({ executablePath, width, height }) {
  const profile = mkdtempSync(join(tmpdir(), 'ondaria-bench-chromium-'));
  const child = spawn(
    executablePath,
    [
      '--headless',
      '--remote-debugging-pipe',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-extensions',
      // A second or two after start the browser preloads its own address-bar
      // popup, a page in a renderer of its own: about a core-second of work,
      // which would land on the page's first job. The application's window has
      // no such page. With only two of these switches it still loaded.
      '--disable-features=PreloadTopChromeWebUI,WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup',
      // A headless window counts as hidden; hidden pages get throttled frames.
      '--disable-background-timer-throttling',
      '--disable-backgrounding-occluded-windows',
      '--disable-renderer-backgrounding',
      `--window-size=${width},${height}`,
      `--user-data-dir=${profile}`,
      'about:blank',
    ],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
  );
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];

  // Messages are JSON texts ended by a NUL byte, both ways.
  let nextId = 1;
  const waiting = new Map();
  let pendingBytes = Buffer.alloc(0);
  fromBrowser.on('data', (chunk) => {
    pendingBytes = Buffer.concat([pendingBytes, chunk]);
    for (let end; (end = pendingBytes.indexOf(0)) >= 0; ) {
      const message = JSON.parse(pendingBytes.subarray(0, end).toString('utf8'));
      pendingBytes = pendingBytes.subarray(end + 1);
      const call = waiting.get(message.id);
      if (!call) continue;
      waiting.delete(message.id);
      if (message.error) call.fail(new Error(`${call.method}: ${message.error.message}`));
      else call.ok(message.result);
    }
  });
  const exited = new Promise((ok) => child.once('exit', ok));
  exited.then(() => waiting.forEach((call) => call.fail(new Error(`${call.method}: browser exited`))));

  const send = (method, params = {}, sessionId) =>
    new Promise((ok, fail) => {
      const id = nextId++;
      waiting.set(id, { ok, fail, method });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId && { sessionId }) }) + '\0');
    });

  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);

  const page = {
    goto: (url) => send('Page.navigate', { url }, sessionId),
    /** Calls `fn(...args)` in the page and resolves with its (JSON) value. */
    async evaluate(fn, ...args) {
      const expression = `(${fn})(...${JSON.stringify(args)})`;
      const { result, exceptionDetails } = await send(
        'Runtime.evaluate',
        { expression, returnByValue: true, awaitPromise: true },
        sessionId,
      );
      if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
      return result.value;
    },
    /** Bytes of JS heap in use after a full collection (asked only once a run is measured). */
    async jsHeapBytes() {
      await send('HeapProfiler.collectGarbage', {}, sessionId);
      return (await send('Runtime.getHeapUsage', {}, sessionId)).usedSize;
    },
    /** Polls `fn(...args)` every `everyMs` until it is true. */
    async waitFor(fn, { everyMs = 100, timeoutMs = 60_000 } = {}, ...args) {
      const until = Date.now() + timeoutMs;
      while (!(await page.evaluate(fn, ...args))) {
        if (Date.now() > until) throw new Error(`timed out waiting for ${fn}`);
        await new Promise((ok) => setTimeout(ok, everyMs));
      }
    },
  };

  const close = async () => {
    await send('Browser.close').catch(() => {});
    await Promise.race([exited, new Promise((ok) => setTimeout(ok, 5000))]);
    child.kill('SIGKILL');
    rmSync(profile, { recursive: true, force: true });
  };
  return { page, close };
}
