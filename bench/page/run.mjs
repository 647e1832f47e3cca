#!/usr/bin/env node
// How the page keeps up with a big job: a real ondaria-serve feeds the event
// stream of a 100,000-file copy into the real page, in headless Chromium and
// in WebKitGTK (MiniBrowser with the Linux window's settings, on a virtual
// display), each run in both engines.
// Three runs use the server's stand-in job (one log line and three progress
// events per file, sent through the real senders): paced like the engine's
// own small-file copy (bench/copy measured 20,000 files in 0.97 s on the
// 2-core machine, so 20,000 files a second), as fast as the senders go, and
// paced again on a page that has shown a small job before. The fourth is a
// real copy of 100,000 small files, picked and started on the page. Prints
// frame times (p50, p99, longest, after the first second), when the first
// line of the job showed, and, for the stand-in job, the time from the last
// event sent to its line on screen; then the page's JS heap. Last, the memory
// of the Linux window itself (windowMemory.mjs): its process tree idle and
// after a real copy of the same number of files, the same program showing a
// blank page, and what the page's look and its script each add (pageCost.mjs).
//
//   node bench/page/run.mjs [--files N] [--files-per-second N] [--serve PATH]
//                           [--engines chromium,webkit] [--variants 1,2,3,4] [--no-window]
//                           [--webkit-compositing]
//
// Needs the page built into the binaries (make build), Chromium, WebKitGTK's
// MiniBrowser with webkit2gtk-driver, and xvfb-run when no display is set.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { launchBareChromium } from './bareChromium.mjs';
import { launchWebKit, WINDOW_ENVIRONMENT } from './webkitMiniBrowser.mjs';
import { measurePageCost } from './pageCost.mjs';
import { measureBlankWindow, measureWindow } from './windowMemory.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

const FILES = Number(option('files', 100_000));
const FILES_PER_SECOND = Number(option('files-per-second', 20_000));
const SERVE = option('serve', process.env.ONDARIA_SERVE ?? join(repo, 'build/dev/ondaria-serve'));
const VERDICT = 'Operacion completada sin errores.';
const ENGINES = option('engines', 'chromium,webkit').split(',');
const ONLY_VARIANTS = option('variants', '')
  .split(',')
  .filter(Boolean)
  .map(Number);
const WINDOW = !process.argv.includes('--no-window');
// WebKit as the window drew before it turned compositing off, for comparison.
const WEBKIT_ENVIRONMENT = process.argv.includes('--webkit-compositing') ? {} : WINDOW_ENVIRONMENT;

async function startServe() {
  if (!existsSync(SERVE)) throw new Error(`ondaria-serve not found at ${SERVE}`);
  const child = spawn(SERVE, ['--scripted-dialogs'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok, fail) => {
    child.once('exit', (code) => fail(new Error(`ondaria-serve exited (${code})`)));
    createInterface({ input: child.stdout }).once('line', (line) => ok(line.trim()));
  });
  const parsed = new URL(url);
  const key = new URLSearchParams(parsed.hash.slice(1)).get('key');
  return { child, url, origin: parsed.origin, key };
}

// Runs in the page: every animation frame's start, and the moment (epoch ms)
// the verdict line is first painted.
function installProbe(verdict) {
  const probe = { frames: [], longFrames: [], shownAt: 0, firstLineAt: 0, lineUpdates: 0 };
  window.__probe = probe;
  // The newest line is the last child of the block before the end marker;
  // looked up once a frame without walking the terminal or observing its
  // mutations, either of which would be measured along with the page.
  const terminal = document.querySelector('.log-terminal');
  const newestLine = () => terminal.lastElementChild?.previousElementSibling?.lastElementChild;
  const before = newestLine(); // an earlier job's verdict does not count
  let found = false;
  let last = before;
  const tick = (t) => {
    probe.frames.push(performance.timeOrigin + t);
    const line = newestLine();
    // The job's lines on screen before its end: when the first came, and in
    // how many frames the newest line changed.
    if (line !== last && !found) {
      last = line;
      if (line?.textContent.startsWith('Procesado: ')) {
        probe.lineUpdates += 1;
        if (!probe.firstLineAt) probe.firstLineAt = performance.timeOrigin + t;
      }
    }
    if (!found && line !== before && line?.textContent === verdict) {
      found = true;
      // Frame callbacks run before the frame is painted: the next one starts
      // after the line is on screen.
      requestAnimationFrame(() => (probe.shownAt = performance.timeOrigin + performance.now()));
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) probe.longFrames.push([performance.timeOrigin + e.startTime, e.duration]);
    }).observe({ type: 'long-animation-frame', buffered: false });
  } catch {
    // Older engines: frame deltas alone.
  }
}

// Clicks the page's button with this text, as a user would.
function pressButton(text) {
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  if (!button || button.disabled) throw new Error(`no enabled button "${text}"`);
  button.click();
}

// `files` small files in a hundred folders, and where to copy them.
function makeSourceTree(files) {
  const root = mkdtempSync(join(tmpdir(), 'ondaria-bench-page-'));
  const source = join(root, 'origen');
  for (let d = 0; d < 100; d++) mkdirSync(join(source, `carpeta-${d}`), { recursive: true });
  const content = 'x'.repeat(64);
  for (let i = 0; i < files; i++) writeFileSync(join(source, `carpeta-${i % 100}`, `archivo-${i}.txt`), content);
  return { root, source, destination: join(root, 'destino') };
}

// A job shown whole within its first second leaves no frame to measure.
const NO_FRAME = 'none (shown within the first second)';
const percentile = (sorted, p) =>
  sorted.length === 0 ? NO_FRAME : sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

// The first job a page shows pays one-off costs in its first second (the
// browser's first drawing of the cards without their blur is the largest
// seen in traces); the third run measures a page that has shown a small job
// before.
const WARM_UP_FILES = 3;
const VARIANTS = [
  { name: `paced at ${FILES_PER_SECOND} files a second`, filesPerSecond: FILES_PER_SECOND },
  { name: 'as fast as the senders go', filesPerSecond: 0 },
  { name: `paced at ${FILES_PER_SECOND} files a second, after a ${WARM_UP_FILES}-file job`, filesPerSecond: FILES_PER_SECOND, warmUpFiles: WARM_UP_FILES },
  { name: 'a real copy started on the page', realCopy: true },
];

async function main() {
  const results = {};
  for (const [i, variant] of VARIANTS.entries()) {
    if (ONLY_VARIANTS.length && !ONLY_VARIANTS.includes(i + 1)) continue;
    for (const engine of ENGINES) results[`${engine}: ${variant.name}`] = await measure(variant, engine);
  }
  if (WINDOW) results.window = await windowMemory();
  mkdirSync(join(repo, 'bench/out'), { recursive: true });
  writeFileSync(join(repo, 'bench/out/page.json'), JSON.stringify(results, null, 2) + '\n');
}

function launch(engine) {
  if (engine === 'webkit') return launchWebKit({ width: 1180, height: 860, environment: WEBKIT_ENVIRONMENT });
  return launchBareChromium({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', width: 1180, height: 860 });
}

async function measure(variant, engine) {
  const serve = await startServe();
  let realCopy;
  const browser = await launch(engine);
  try {
    const { page } = browser;
    await page.goto(serve.url);
    await page.waitFor(() => document.querySelector('.log-terminal .log-line') !== null);
    await new Promise((ok) => setTimeout(ok, 1000)); // let the reveal animations finish

    const call = async (method, path, body) => {
      const res = await fetch(`${serve.origin}${path}`, {
        method,
        headers: { 'X-Ondaria-Key': serve.key, 'Content-Type': 'application/json' },
        body: body && JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`${path}: HTTP ${res.status}`);
      return res.json();
    };
    // Lines far from view are kept by the page but not drawn: the terminal tells how many it holds.
    const linesShown = () => page.evaluate(() => Number(document.querySelector('.log-terminal').dataset.lines));
    // Waits for a line with `text` after the first `before` lines of the log.
    const waitForLine = (text, before) =>
      page.waitFor(
        (wanted, skip) => [...document.querySelectorAll('.log-terminal .log-line')].slice(skip).some((l) => l.textContent === wanted),
        { timeoutMs: 60_000 },
        text,
        before,
      );

    if (variant.warmUpFiles) {
      const shownBefore = await linesShown();
      await call('POST', '/test/job', { files: variant.warmUpFiles, files_per_second: 0 });
      await waitForLine(VERDICT, shownBefore);
      await new Promise((ok) => setTimeout(ok, 2000)); // back at rest, blur and all
    }
    if (variant.realCopy) {
      // A real copy, picked on the page as a user would.
      realCopy = makeSourceTree(FILES);
      await call('POST', '/test/dialogs', [realCopy.source, realCopy.destination]);
      await page.evaluate(pressButton, 'Agregar carpeta');
      await waitForLine(`Carpeta agregada: ${realCopy.source}`, 0);
      await page.evaluate(() => document.querySelector('#destination').closest('.input-group').querySelector('button').click());
      await page.waitFor((dest) => document.querySelector('#destination').value === dest, {}, realCopy.destination);
      await new Promise((ok) => setTimeout(ok, 1500));
    }
    const linesBefore = await linesShown();
    await page.evaluate(installProbe, VERDICT);

    const startedAt = Date.now();
    if (realCopy) await page.evaluate(pressButton, 'Copiar');
    // Otherwise the server makes the job's stream itself, through the senders
    // a real job uses, so this process takes nothing from the page meanwhile.
    else await call('POST', '/test/job', { files: FILES, files_per_second: variant.filesPerSecond });
    await page.waitFor(() => window.__probe.shownAt > 0, { everyMs: 200, timeoutMs: 600_000 });
    const probe = await page.evaluate(() => window.__probe);
    // A real job's last event is not timed by the server: its figures stop at the line.
    const lastSentAt = realCopy ? undefined : (await call('GET', '/test/job')).finished_at_ms;
    const lines = (await linesShown()) - linesBefore;

    const from = startedAt + 1000;
    const deltas = [];
    for (let i = 1; i < probe.frames.length; i++) {
      if (probe.frames[i - 1] >= from && probe.frames[i] <= probe.shownAt) deltas.push(probe.frames[i] - probe.frames[i - 1]);
    }
    deltas.sort((a, b) => a - b);
    const longAfter = probe.longFrames.filter(([start]) => start >= from && start <= probe.shownAt).map(([, d]) => d);

    const result = {
      files: FILES,
      events_sent: realCopy ? 'not counted' : 4 * FILES + 4,
      files_per_second: realCopy ? 'as the engine copies' : variant.filesPerSecond || 'unpaced',
      send_seconds: ((lastSentAt ?? probe.shownAt) - startedAt) / 1000,
      lines_on_page: lines,
      frames_measured: deltas.length,
      frame_ms_p50: percentile(deltas, 50),
      frame_ms_p99: percentile(deltas, 99),
      frame_ms_longest: deltas.length ? deltas[deltas.length - 1] : NO_FRAME,
      long_animation_frames: longAfter.length,
      long_animation_frame_ms_longest: longAfter.length ? Math.max(...longAfter) : 0,
      last_event_to_screen_ms: lastSentAt === undefined ? 'not timed' : probe.shownAt - lastSentAt,
      first_line_after_start_ms: probe.firstLineAt ? probe.firstLineAt - startedAt : 'none before the end',
      frames_with_new_lines: probe.lineUpdates,
      js_heap_mb: await jsHeapMB(page),
    };
    const round = (v) => (typeof v === 'number' ? Math.round(v * 10) / 10 : v);
    console.log(`${engine}: page under a big job, ${variant.name} (frames after the first second of the stream):`);
    for (const [k, v] of Object.entries(result)) console.log(`  ${k.padEnd(32)} ${round(v)}`);
    console.log(
      `  goal: longest frame <= 50 ms -> ${!deltas.length ? 'not measured' : result.frame_ms_longest <= 50 ? 'met' : 'MISSED'}; ` +
        `lines while it runs -> ${probe.firstLineAt && probe.firstLineAt < probe.shownAt - 1000 ? 'met' : 'MISSED'}; ` +
        `last line <= 250 ms -> ${lastSentAt === undefined ? 'not timed' : result.last_event_to_screen_ms <= 250 ? 'met' : 'MISSED'}`,
    );
    return result;
  } finally {
    if (realCopy) rmSync(realCopy.root, { recursive: true, force: true });
    await browser.close();
    serve.child.kill('SIGTERM');
  }
}

// The page's JS heap once the job is shown: Chromium's after a full
// collection; WebKit's after the web process's latest one.
async function jsHeapMB(page) {
  const bytes = await page.jsHeapBytes();
  return bytes === null ? 'no collection yet' : bytes / 2 ** 20;
}

async function windowMemory() {
  const build = join(repo, 'build/dev');
  const tree = makeSourceTree(FILES);
  try {
    const window = { program: option('window', join(build, 'ondaria')), tap: join(build, 'libpage_url_tap.so') };
    const result = await measureWindow({
      ...window,
      async job(call) {
        await call('start_operation', {
          request: { operation: 'copy', sources: [tree.source], destination: tree.destination },
        });
        for (;;) {
          await new Promise((ok) => setTimeout(ok, 500));
          if (!(await call('get_operation_state')).running) break;
        }
      },
    });
    const mb = (v) => (typeof v === 'number' ? `${v.toFixed(1)} MB` : v);
    const parts = (p) => Object.entries(p).map(([name, v]) => `${name} ${mb(v)}`).join(', ');
    console.log(`Linux window (ondaria on a virtual display), process tree PSS:`);
    console.log(`  idle                              ${mb(result.idle.total)} (${parts(result.idle.parts)})`);
    console.log(`  after a real copy of ${FILES} files  ${mb(result.after.total)} (${parts(result.after.parts)})`);
    console.log(`  growth                            ${mb(result.after.total - result.idle.total)}`);
    console.log(`  30 s later                        ${mb(result.later.total)} (growth ${mb(result.later.total - result.idle.total)})`);
    console.log(`  JS heap after the last collection ${mb(result.idle.jsHeapMB)} idle, ${mb(result.after.jsHeapMB)} after`);
    // The engine's and the program's own share, measured the same way on the same machine.
    const blank = await measureBlankWindow(window);
    result.blankWindow = blank;
    console.log(`  the same program showing a blank page, idle: ${mb(blank.total)} (${parts(blank.parts)})`);
    // What the page's look and its script each add, measured apart.
    const serve = await startServe();
    try {
      const cost = await measurePageCost(serve.url);
      result.pageCost = cost;
      console.log(`  MiniBrowser with the window's settings, idle, showing:`);
      let previous;
      for (const [name, tree] of Object.entries(cost)) {
        const added = previous === undefined ? '' : ` (${tree.total >= previous ? '+' : ''}${(tree.total - previous).toFixed(1)} MB)`;
        console.log(`    ${name.padEnd(30)} ${mb(tree.total)}${added}: ${parts(tree.parts)}`);
        previous = tree.total;
      }
    } finally {
      serve.child.kill('SIGTERM');
    }
    console.log(
      `  goal: idle <= 200 MB -> ${result.idle.total <= 200 ? 'met' : 'MISSED'}; ` +
        `growth <= 50 MB -> ${result.after.total - result.idle.total <= 50 ? 'met' : 'MISSED'}`,
    );
    return result;
  } finally {
    rmSync(tree.root, { recursive: true, force: true });
  }
}

// WebKitGTK needs a display: without one the bench runs itself again on a virtual one.
if (!process.env.DISPLAY && (ENGINES.includes('webkit') || WINDOW)) {
  const again = spawn('xvfb-run', ['--auto-servernum', '--server-args=-screen 0 1400x1000x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  again.once('exit', (code) => process.exit(code ?? 1));
} else main().catch((err) => {
  console.error(err);
  process.exit(1);
});
