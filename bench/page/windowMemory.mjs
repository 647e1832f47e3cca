// Memory of the Linux window as a user has it: the real `ondaria` program on
// a virtual display, its process tree (the program, WebKit's web and network
// processes) measured by proportional set size once the page is at rest, then
// again after a real copy of many small files whose lines the page shows.
// The copy is started through the bridge as the page would start it; the
// window's page shows the job's lines from its event stream.
//
// The program prints nothing of its address: the window tests' preload
// library writes it to a file. The JS heap is read from the web process's own
// log of its collections (JSC_logGC).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { createGcLog } from './jscGcLog.mjs';

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const LATER_MS = 30_000;

function childrenOf(pid) {
  const out = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // gone
  }
  return out;
}

function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childrenOf(all[i]));
  return all;
}

const pssKb = (pid) => Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
const commOf = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
const cpuTicks = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
};

/** PSS of each process in the tree and their sum, in MB. */
export function treePss(pid) {
  const parts = {};
  let total = 0;
  for (const p of processTree(pid)) {
    try {
      const kb = pssKb(p);
      const name = commOf(p);
      parts[name] = (parts[name] ?? 0) + kb / 1024;
      total += kb / 1024;
    } catch {
      // ended meanwhile
    }
  }
  return { total, parts };
}

/** Waits until the tree has used no more than `quietTicks` of CPU over `windowMs`. */
export async function settle(pid, { windowMs = 2000, quietTicks = 10, timeoutMs = 120_000 } = {}) {
  const until = Date.now() + timeoutMs;
  const treeTicks = () => processTree(pid).reduce((sum, p) => sum + (() => { try { return cpuTicks(p); } catch { return 0; } })(), 0);
  let before = treeTicks();
  while (Date.now() < until) {
    await sleep(windowMs);
    const now = treeTicks();
    if (now - before <= quietTicks) return;
    before = now;
  }
}

/**
 * Starts the program on the virtual display with the window tests' preload
 * library, which writes the page's address to a file and, given
 * `loadInstead`, opens that address in the view instead of the page.
 */
async function openWindow({ program, tap, loadInstead }) {
  if (!existsSync(program) || !existsSync(tap)) throw new Error(`needs ${program} and ${tap} (make build)`);
  const work = mkdtempSync(join(tmpdir(), 'ondaria-bench-window-'));
  const home = join(work, 'home');
  const runtime = join(work, 'run');
  mkdirSync(home);
  mkdirSync(runtime, { mode: 0o700 });
  const urlFile = join(work, 'url');
  const child = spawn(program, [], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      LD_PRELOAD: tap,
      ONDARIA_TEST_PAGE_URL_FILE: urlFile,
      ...(loadInstead ? { ONDARIA_TEST_LOAD_INSTEAD: loadInstead } : {}),
      JSC_logGC: '1',
    },
  });
  const gcLog = createGcLog();
  createInterface({ input: child.stderr }).on('line', gcLog.line);
  const close = async () => {
    child.kill('SIGTERM');
    await new Promise((ok) => (child.exitCode !== null ? ok() : child.once('exit', ok)));
    rmSync(work, { recursive: true, force: true });
  };
  let url = '';
  for (let i = 0; i < 300 && !url; i++) {
    await sleep(100);
    if (existsSync(urlFile)) url = readFileSync(urlFile, 'utf8').trim();
  }
  if (!url) {
    await close();
    throw new Error('the window did not open its page');
  }
  // PSS of the tree and the JS heaps now.
  const measure = () => {
    const kb = gcLog.totalKb();
    return { ...treePss(child.pid), jsHeapMB: kb === null ? null : kb / 1024 };
  };
  return { url, measure, settle: () => settle(child.pid), close };
}

/**
 * Opens the window, measures it idle, runs `job(call)` (which starts a job
 * through the bridge and resolves once the back end says it finished) and
 * measures again once the page is at rest.
 */
export async function measureWindow({ program, tap, job }) {
  const window = await openWindow({ program, tap });
  try {
    const parsed = new URL(window.url);
    const key = new URLSearchParams(parsed.hash.slice(1)).get('key');
    const call = async (command, args = {}) => {
      const res = await fetch(`${parsed.origin}/ipc/${command}`, {
        method: 'POST',
        headers: { 'X-Ondaria-Key': key, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      const body = await res.json();
      if (!res.ok) throw new Error(`${command}: ${body}`);
      return body;
    };
    // At rest: loaded, the reveal animations over, no work left.
    await sleep(5000);
    await window.settle();
    const idle = window.measure();
    await job(call);
    await window.settle();
    const after = window.measure();
    // Memory freed by the page goes back to the system in steps; a later look shows where it settles.
    await sleep(LATER_MS);
    const later = window.measure();
    return { idle, after, later };
  } finally {
    await window.close();
  }
}

/**
 * The same program showing a blank page instead of its own, once at rest:
 * what the engine and the program hold before the page adds its share.
 */
export async function measureBlankWindow({ program, tap }) {
  const window = await openWindow({ program, tap, loadInstead: 'about:blank' });
  try {
    await sleep(5000);
    await window.settle();
    return window.measure();
  } finally {
    await window.close();
  }
}
