// The few WebDriver commands the WebKitGTK suites need, spoken over HTTP to
// Debian's WebKitWebDriver, which drives MiniBrowser (WebKitGTK's own
// browser) through its automation session.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

export const WEBDRIVER = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
export const MINIBROWSER = process.env.WEBKIT_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// The page drawn as the Linux window draws it: without compositing layers
// (its view's hardware acceleration policy is "never"). With them, the GL
// rasteriser of a display without a GPU now and then crashed the web process
// in the middle of a suite.
const WINDOW_ENVIRONMENT = { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/** Keys of the WebDriver keyboard, as the protocol codes them. */
export const Key = { Tab: '\uE004', Escape: '\uE00C', Shift: '\uE008', Enter: '\uE007', PageUp: '\uE00E', End: '\uE010' } as const;

export interface Element {
  readonly [ELEMENT_KEY]: string;
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

export interface WebKitBrowser {
  goto(url: string): Promise<void>;
  /** Runs `fn` in the page with `args` and answers what it returns (promises awaited). */
  evaluate<T, A extends unknown[]>(fn: (...args: A) => T | Promise<T>, ...args: A): Promise<T>;
  find(css: string): Promise<Element>;
  findAll(css: string): Promise<Element[]>;
  /** The enabled or disabled button whose whole text is `text`, inside `within` when given. */
  button(text: string, within?: string): Promise<Element>;
  click(element: Element): Promise<void>;
  /** Presses and releases each key in turn; `Key.Shift` first holds Shift for the keys after it. */
  press(...keys: string[]): Promise<void>;
  /** Presses the mouse on one point of the viewport and lets it go on another. */
  drag(from: { x: number; y: number }, to: { x: number; y: number }): Promise<void>;
  role(element: Element): Promise<string>;
  label(element: Element): Promise<string>;
  /** Writes a PNG of the display the browser is on to `file`, for a person to look at. */
  screenshot(file: string): Promise<void>;
  /** Sizes the window so that the page's viewport is `width` × `height`. */
  setViewport(width: number, height: number): Promise<void>;
  close(): Promise<void>;
}

export async function openWebKit(viewport = { width: 1180, height: 860 }): Promise<WebKitBrowser> {
  if (!process.env.DISPLAY) throw new Error('WebKitGTK needs a display: run under xvfb-run');
  const port = await freePort();
  const driver: ChildProcess = spawn(WEBDRIVER, [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, ...WINDOW_ENVIRONMENT },
  });
  const base = `http://127.0.0.1:${port}`;

  const call = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const res = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await res.json()) as { value: T & { error?: string; message?: string } };
    if (!res.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error} ${answer.value?.message ?? ''}`);
    return answer.value;
  };

  for (let tries = 0; ; tries++) {
    try {
      await call('GET', '/status');
      break;
    } catch (err) {
      if (tries > 100 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${String(err)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  const session = await call<{ sessionId: string }>('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
        timeouts: { script: 60_000 },
      },
    },
  });
  const s = `/session/${session.sessionId}`;

  const keyActions = (keys: string[]) => {
    const actions: { type: string; value: string }[] = [];
    let shift = false;
    for (const key of keys) {
      if (key === Key.Shift) {
        actions.push({ type: 'keyDown', value: key });
        shift = true;
        continue;
      }
      actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
    }
    if (shift) actions.push({ type: 'keyUp', value: Key.Shift });
    return [{ type: 'key', id: 'keyboard', actions }];
  };

  const browser: WebKitBrowser = {
    goto: (url) => call('POST', `${s}/url`, { url }),
    evaluate: (fn, ...args) =>
      call('POST', `${s}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          Promise.resolve((${fn.toString()}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
            .then(done, (e) => done({ __failed: String(e && e.stack || e) }));`,
        args,
      }).then((value) => {
        const failed = (value as { __failed?: string } | null)?.__failed;
        if (failed) throw new Error(`in the page: ${failed}`);
        return value as never;
      }),
    find: (css) => call('POST', `${s}/element`, { using: 'css selector', value: css }),
    findAll: (css) => call('POST', `${s}/elements`, { using: 'css selector', value: css }),
    button: (text, within = '') =>
      call('POST', `${s}/element`, {
        using: 'xpath',
        value: `${within ? cssToXPathScope(within) : ''}//button[normalize-space()=${xpathString(text)}]`,
      }),
    async click(element) {
      // Clicked once it stands still: after a log line the page scrolls
      // smoothly towards the terminal, and a click aimed at where a button
      // was a moment ago lands beside it. On a busy machine the scroll can
      // pause between two looks, so it must stay put for three in a row;
      // and a click the page did not see reach it is made again.
      const place = (el: Element) => {
        const box = (el as unknown as HTMLElement).getBoundingClientRect();
        return `${box.x},${box.y},${box.width},${box.height}`;
      };
      const watchNextClick = () => {
        const w = window as unknown as { __lastClick?: EventTarget | null };
        w.__lastClick = null;
        document.addEventListener('click', (e) => (w.__lastClick = e.target), { capture: true, once: true });
      };
      // The click reached the element, or it is a disabled control that takes none.
      const landed = (el: Element) => {
        const target = (window as unknown as { __lastClick?: Node | null }).__lastClick;
        if (!target) return (el as unknown as HTMLButtonElement).disabled === true;
        return (el as unknown as Node).contains(target);
      };
      for (let attempt = 0; ; attempt++) {
        let last = '';
        let stillLooks = 0;
        for (let i = 0; i < 60 && stillLooks < 3; i++) {
          const now = await browser.evaluate(place, element);
          stillLooks = now === last ? stillLooks + 1 : 0;
          last = now;
          await new Promise((r) => setTimeout(r, 60));
        }
        await browser.evaluate(watchNextClick);
        await call('POST', `${s}/element/${element[ELEMENT_KEY]}/click`, {});
        if (await browser.evaluate(landed, element)) return;
        if (attempt === 2) throw new Error('three clicks did not reach the element');
      }
    },
    press: (...keys) => call('POST', `${s}/actions`, { actions: keyActions(keys) }),
    drag: (from, to) =>
      call('POST', `${s}/actions`, {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [
              { type: 'pointerMove', duration: 0, x: Math.round(from.x), y: Math.round(from.y) },
              { type: 'pointerDown', button: 0 },
              { type: 'pointerMove', duration: 100, x: Math.round(to.x), y: Math.round(to.y) },
              { type: 'pointerUp', button: 0 },
            ],
          },
        ],
      }),
    role: (element) => call('GET', `${s}/element/${element[ELEMENT_KEY]}/computedrole`),
    label: (element) => call('GET', `${s}/element/${element[ELEMENT_KEY]}/computedlabel`),
    async screenshot(file) {
      // What the display shows: drawn without compositing layers, the
      // automation's own screenshot waits for a frame that never comes. A
      // smooth scroll under way ends first, and what it shows is drawn.
      await browser.evaluate(
        () =>
          new Promise<void>((done) => {
            let last = -1;
            let still = 0;
            const look = () => {
              still = scrollY === last ? still + 1 : 0;
              last = scrollY;
              if (still >= 3) setTimeout(done, 150);
              else requestAnimationFrame(look);
            };
            look();
          }),
      );
      execFileSync('import', ['-window', 'root', file]);
    },
    async setViewport(width, height) {
      // The window holds the browser's own bars besides the page: size it,
      // see what the page got, and make up the difference.
      // The page learns its new size a little later on a busy machine, so
      // its size is read once it has stopped changing.
      const settledInner = async () => {
        let last = await browser.evaluate(() => [innerWidth, innerHeight]);
        for (let i = 0; i < 40; i++) {
          await new Promise((r) => setTimeout(r, 50));
          const now = await browser.evaluate(() => [innerWidth, innerHeight]);
          if (now[0] === last[0] && now[1] === last[1] && i >= 2) return now;
          last = now;
        }
        return last;
      };
      let rect = { width, height };
      for (let i = 0; i < 5; i++) {
        await call('POST', `${s}/window/rect`, rect);
        const inner = await settledInner();
        if (inner[0] === width && inner[1] === height) return;
        rect = { width: rect.width + width - inner[0], height: rect.height + height - inner[1] };
      }
      throw new Error(`could not size the page to ${width}×${height}`);
    },
    async close() {
      await call('DELETE', s).catch(() => undefined);
      if (driver.exitCode === null) {
        const exited = new Promise((r) => driver.once('exit', r));
        driver.kill('SIGTERM');
        await exited;
      }
    },
  };
  await browser.setViewport(viewport.width, viewport.height);
  return browser;
}

// Only class and id scopes are needed: ".card" or "#id" become an XPath step.
function cssToXPathScope(css: string): string {
  if (css.startsWith('#')) return `//*[@id=${xpathString(css.slice(1))}]`;
  if (css.startsWith('.')) return `//*[contains(concat(' ', normalize-space(@class), ' '), ' ${css.slice(1)} ')]`;
  throw new Error(`unsupported scope ${css}`);
}

function xpathString(text: string): string {
  if (!text.includes("'")) return `'${text}'`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}
