// WebKitGTK for the page bench: MiniBrowser, the browser that ships with
// WebKitGTK, driven by Debian's WebKitWebDriver. It runs with what the Linux
// window sets on its view (MiniBrowser takes no enum setting on its command
// line, so the environment WebKit reads stands in for them), so the page runs
// as it does in the window. The same page object as bareChromium.mjs: goto,
// evaluate, waitFor.
//
// JS heap: WebKit has no page-side figure for it, so the web process logs
// its collections (JSC_logGC), read by jscGcLog.mjs.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { createGcLog } from './jscGcLog.mjs';

const MINIBROWSER = process.env.WEBKIT_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const WEBDRIVER = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

const freePort = () =>
  new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });

// What src/desktop/gtk/gtk_window_gtk.cpp sets on the window's view, as WebKit's
// environment; keep the two alike.
// (hardware acceleration policy "never" is what WEBKIT_DISABLE_COMPOSITING_MODE forces).
export const WINDOW_ENVIRONMENT = { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };

/** `environment`: what WebKit reads besides its settings, e.g. WINDOW_ENVIRONMENT. */
export async function launchWebKit({ width, height, environment = {} }) {
  const port = await freePort();
  const driver = spawn(WEBDRIVER, [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, ...environment, JSC_logGC: '1' },
  });
  const gcLog = createGcLog();
  createInterface({ input: driver.stderr }).on('line', gcLog.line);
  const exited = new Promise((ok) => driver.once('exit', ok));
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const res = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await res.json();
    if (!res.ok) throw new Error(`WebDriver ${path}: ${value?.error} ${value?.message ?? ''}`);
    return value;
  };
  for (let tries = 0; ; tries++) {
    try {
      await call('GET', '/status');
      break;
    } catch (err) {
      if (tries > 100) throw err;
      await new Promise((ok) => setTimeout(ok, 50));
    }
  }
  const { sessionId } = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } },
    },
  });
  const s = `/session/${sessionId}`;

  const page = {
    goto: (url) => call('POST', `${s}/url`, { url }),
    async evaluate(fn, ...args) {
      const value = await call('POST', `${s}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
            .then(done, (e) => done({ __failed: String(e && e.stack || e) }));`,
        args,
      });
      if (value?.__failed) throw new Error(`in the page: ${value.__failed}`);
      return value;
    },
    async waitFor(fn, { everyMs = 100, timeoutMs = 60_000 } = {}, ...args) {
      const until = Date.now() + timeoutMs;
      while (!(await page.evaluate(fn, ...args))) {
        if (Date.now() > until) throw new Error(`timed out waiting for ${fn}`);
        await new Promise((ok) => setTimeout(ok, everyMs));
      }
    },
    /** Bytes in the web process's JS heaps (the page's and its workers') after their latest collections, or null before the first. */
    jsHeapBytes: async () => (gcLog.totalKb() === null ? null : gcLog.totalKb() * 1024),
  };

  // The window holds MiniBrowser's own bars besides the page.
  let rect = { width, height };
  for (let i = 0; i < 3; i++) {
    await call('POST', `${s}/window/rect`, rect);
    const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
    if (w === width && h === height) break;
    rect = { width: rect.width + width - w, height: rect.height + height - h };
  }

  const close = async () => {
    await call('DELETE', s).catch(() => {});
    driver.kill('SIGTERM');
    await Promise.race([exited, new Promise((ok) => setTimeout(ok, 5000))]);
  };
  // The driver's process tree holds MiniBrowser and WebKit's processes.
  return { page, close, pid: driver.pid };
}
