// Starts `ondaria-serve --scripted-dialogs` and talks to its test routes.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { connect, type Socket } from 'node:net';
import { createInterface } from 'node:readline';

export const SERVE_BINARY =
  process.env.ONDARIA_SERVE ?? resolve(new URL('.', import.meta.url).pathname, '../../build/dev/ondaria-serve');

/**
 * What makes the server's reads of files under `folder` (a real path, no link
 * on the way) take `msPerMiB` longer for each MiB they give, at least once per
 * read: the library the native tests preload, built beside the server.
 */
export function slowReadsEnv(folder: string, msPerMiB: number): Record<string, string> {
  return {
    LD_PRELOAD: join(dirname(SERVE_BINARY), 'libslow_reads.so'),
    ONDARIA_TEST_SLOW_UNDER: folder,
    ONDARIA_TEST_SLOW_MS: String(msPerMiB),
    // A sanitizer build would refuse a library loaded before its runtime.
    ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ''}:verify_asan_link_order=0`,
  };
}

export type DialogAnswer = string | string[] | boolean | number | null | { hold: true; then?: DialogAnswer };
export type DialogCall =
  | { kind: 'open'; options: { directory: boolean; multiple: boolean; title: string } }
  | { kind: 'message'; message: string }
  | { kind: 'ask'; message: string }
  | { kind: 'choose'; options: { title: string; text: string; buttons: string[]; default: number } }
  | { kind: 'save'; options: { title: string; default_name: string } };

export interface Serve {
  url: string;
  origin: string;
  key: string;
  /** Private folder for the drive stand-in's links, removed on stop. */
  runtimeDir: string;
  /** Queues the dialogs' answers; `{hold: true, then}` keeps its dialog open until releaseDialogs(). */
  scriptDialogs(answers: DialogAnswer[]): Promise<void>;
  releaseDialogs(): Promise<void>;
  dialogCalls(): Promise<DialogCall[]>;
  /** Holds every drive call from now on (true), as a dead network drive does, or lets them through. */
  closeDriveGate(closed: boolean): Promise<void>;
  /** How many drive calls wait at the gate. */
  drivesWaiting(): Promise<number>;
  emit(events: { event: string; payload: unknown }[]): Promise<void>;
  /** Starts the server's stand-in job: a copy's events for `files` files, no file touched; 0 sends unpaced. */
  standInJob(files: number, filesPerSecond?: number): Promise<void>;
  /** Ends every event stream now and refuses new ones for `refuseMs`: a gap in the page's stream. */
  breakStreams(refuseMs: number): Promise<void>;
  /** Calls a back-end command as the page does; rejects with its error. */
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  stop(): Promise<void>;
}

export async function startServe(extraEnv: Record<string, string> = {}): Promise<Serve> {
  if (!existsSync(SERVE_BINARY)) {
    throw new Error(`ondaria-serve not found at ${SERVE_BINARY}; build it first (or set ONDARIA_SERVE)`);
  }
  const runtimeDir = mkdtempSync(join(tmpdir(), 'ondaria-serve-'));
  const child: ChildProcess = spawn(SERVE_BINARY, ['--scripted-dialogs'], {
    env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir, ...extraEnv },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise<string>((resolveUrl, reject) => {
    const lines = createInterface({ input: child.stdout! });
    child.once('exit', (code) => reject(new Error(`ondaria-serve exited early (${code})`)));
    lines.once('line', (line) => resolveUrl(line.trim()));
  });
  const parsed = new URL(url);
  const key = new URLSearchParams(parsed.hash.slice(1)).get('key') ?? '';
  const origin = parsed.origin;
  const headers = { 'X-Ondaria-Key': key, 'Content-Type': 'application/json' };

  const post = async (path: string, body: unknown) => {
    const res = await fetch(origin + path, { method: 'POST', headers, body: JSON.stringify(body) });
    if (!res.ok) throw new Error(`${path}: HTTP ${res.status} ${await res.text()}`);
  };

  return {
    url,
    origin,
    key,
    runtimeDir,
    scriptDialogs: (answers) => post('/test/dialogs', answers),
    releaseDialogs: () => post('/test/dialogs/release', {}),
    closeDriveGate: (closed) => post('/test/drives', { closed }),
    async drivesWaiting() {
      const res = await fetch(origin + '/test/drives', { headers });
      return ((await res.json()) as { waiting: number }).waiting;
    },
    async dialogCalls() {
      const res = await fetch(origin + '/test/dialogs', { headers });
      return (await res.json()) as DialogCall[];
    },
    emit: (events) => post('/test/emit', events),
    standInJob: (files, filesPerSecond = 0) => post('/test/job', { files, files_per_second: filesPerSecond }),
    breakStreams: (refuseMs) => post('/test/streams', { refuse_ms: refuseMs }),
    async invoke<T>(command: string, args: Record<string, unknown> = {}) {
      const res = await fetch(`${origin}/ipc/${encodeURIComponent(command)}`, {
        method: 'POST',
        headers,
        body: JSON.stringify(args),
      });
      const body: unknown = await res.json();
      if (!res.ok) throw new Error(`${command}: ${String(body)}`);
      return body as T;
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(runtimeDir, { recursive: true, force: true });
    },
  };
}

/**
 * Opens `count` connections to the server that never send a byte, as a local
 * process hoarding sockets would; the answer closes them.
 */
export async function holdIdleSockets(serve: Serve, count: number): Promise<() => void> {
  const { hostname, port } = new URL(serve.origin);
  const sockets: Socket[] = [];
  const closeAll = () => sockets.forEach((s) => s.destroy());
  try {
    for (let i = 0; i < count; i++) {
      const socket = connect(Number(port), hostname);
      sockets.push(socket);
      await new Promise<void>((resolve, reject) => {
        socket.once('connect', resolve);
        socket.once('error', reject);
      });
    }
  } catch (err) {
    closeAll();
    throw err;
  }
  return closeAll;
}
