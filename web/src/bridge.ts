// The page's only contact with the back end: commands and dialogs are POSTed
// to /ipc/<name>, events arrive on one shared event stream. The per-process
// key comes in the URL fragment, which the browser never sends to the server.
import StreamWorker from './eventStream.worker?worker&inline';
import type { WorkerNews } from './eventStream.worker';
import { asError, batchPayloads, openEventStream, readEventStream, type EventBatch } from './eventStreamReader';
import type { OpenDialogAnswer, OpenDialogOptions } from './types';

export interface BridgeEvent<T> {
  payload: T;
  /** The event's number on the stream (the back end counts every event it sends), null without one. */
  id: number | null;
}
export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

function readKey(): string {
  const params = new URLSearchParams(location.hash.replace(/^#/, ''));
  return params.get('key') ?? '';
}

const key = readKey();

/** Calls a back-end command; rejects with an Error whose message is the back end's error text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
      method: 'POST',
      headers: { 'X-Ondaria-Key': key, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  } catch (err) {
    throw asError(err);
  }
  const text = await response.text();
  let body: unknown = null;
  let parsed = true;
  try {
    body = text === '' ? null : JSON.parse(text);
  } catch {
    parsed = false;
  }
  if (response.ok && parsed) return body as T;
  if (!response.ok && parsed && typeof body === 'string') throw new Error(body);
  throw new Error(`HTTP ${response.status}${text ? `: ${text}` : ''}`);
}

// One stream serves every subscription: a streamed GET /events, read and cut
// into events in a worker (or on the page where no worker can start). It is
// opened by the first listen(), reopened after a drop while anyone listens
// (as EventSource would, again after every failed try), closed with the last
// handler. Watchers hear of every opening, before any of its events, so that
// they can catch up with what the gap held.
type RawHandler = (payload: unknown, id: number | null) => void;
const handlers = new Map<string, Set<RawHandler>>();
let handlerCount = 0;

interface Connection {
  opened: Promise<void>;
  close(): void;
}
let stream: Connection | null = null;

const RECONNECT_DELAY_MS = 1000;

/** What becomes of the event stream. */
export interface StreamWatcher {
  /** A connection opened; none of its events has been delivered yet. */
  opened(): void;
  /** The connection broke with this error (not the server's own end of it); another is tried. */
  lost(error: Error): void;
}
const watchers = new Set<StreamWatcher>();

export function watchStream(watcher: StreamWatcher): () => void {
  const own = { ...watcher };
  watchers.add(own);
  return () => void watchers.delete(own);
}

function tellWatchers(tell: (watcher: StreamWatcher) => void) {
  for (const watcher of [...watchers]) {
    try {
      tell(watcher);
    } catch (err) {
      console.error('stream watcher:', err);
    }
  }
}

function deliver(batch: EventBatch) {
  const { names, ids } = batch;
  const payloads = batchPayloads(batch);
  for (let i = 0; i < names.length; i++) {
    const set = handlers.get(names[i]);
    if (!set) continue;
    for (const handler of [...set]) {
      try {
        handler(payloads[i], ids[i] ?? null);
      } catch (err) {
        // One bad payload must not stop the stream for everyone else.
        console.error(`${names[i]}:`, err);
      }
    }
  }
}

function connect(): Promise<void> {
  if (stream) return stream.opened;
  const current = openInWorker(
    () => stream === current && tellWatchers((watcher) => watcher.opened()),
    (error) => ended(current, error),
  );
  stream = current;
  current.opened.catch(() => {
    if (stream === current) stream = null;
  });
  return current.opened;
}

// The stream of `connection` is gone: reconnect while anyone still listens.
function ended(connection: Connection, error: Error | null) {
  if (stream !== connection) return;
  stream = null;
  if (error && handlerCount > 0) tellWatchers((watcher) => watcher.lost(error));
  reconnectLater();
}

function reconnectLater() {
  setTimeout(() => {
    if (handlerCount > 0 && !stream) connect().catch(reconnectLater);
  }, RECONNECT_DELAY_MS);
}

const streamUrl = () => new URL('/events', location.href).href;

type OnEnd = (error: Error | null) => void;

function openInWorker(onOpen: () => void, onEnd: OnEnd): Connection {
  let worker: Worker;
  try {
    worker = new StreamWorker();
  } catch {
    return openInPage(onOpen, onEnd);
  }
  let fallback: Connection | null = null;
  let settled = false;
  const opened = new Promise<void>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<WorkerNews>) => {
      switch (data.type) {
        case 'open':
          settled = true;
          onOpen();
          resolve();
          break;
        case 'failed':
          settled = true;
          worker.terminate();
          reject(new Error(data.text));
          break;
        case 'events':
          deliver(data);
          break;
        case 'ended':
          worker.terminate();
          onEnd(data.error === null ? null : new Error(data.error));
          break;
      }
    };
    // A worker that cannot even start (a policy forbids it): read on the page.
    worker.onerror = (event) => {
      worker.terminate();
      if (settled) return onEnd(new Error(event.message || 'event stream worker failed'));
      settled = true;
      fallback = openInPage(onOpen, onEnd);
      fallback.opened.then(resolve, reject);
    };
  });
  worker.postMessage({ url: streamUrl(), key });
  return {
    opened,
    close() {
      worker.terminate();
      fallback?.close();
    },
  };
}

function openInPage(onOpen: () => void, onEnd: OnEnd): Connection {
  const abort = new AbortController();
  const yieldToPage = createYield();
  const opened = openEventStream(streamUrl(), key, abort.signal).then((body) => {
    onOpen();
    void readEventStream(body, async (batch) => {
      if (abort.signal.aborted) return;
      deliver(batch);
      await yieldToPage();
    }).then((error) => {
      if (!abort.signal.aborted) onEnd(error);
    });
  });
  return { opened, close: () => abort.abort() };
}

// Lets the page draw between two batches (a message, unlike a timer, is not
// held back by the browser's minimum delay).
function createYield(): () => Promise<void> {
  const channel = new MessageChannel();
  const waiting: (() => void)[] = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return () =>
    new Promise<void>((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    });
}

/** Subscribes to a named event once the stream is connected. */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  await connect();
  const raw: RawHandler = (payload, id) => handler({ payload: payload as T, id });
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(raw);
  handlerCount += 1;
  let active = true;
  return async () => {
    if (!active) return;
    active = false;
    handlers.get(event)?.delete(raw);
    handlerCount -= 1;
    if (handlerCount === 0 && stream) {
      stream.close();
      stream = null;
    }
  };
}

/** The native open picker: nothing, one path or several. */
export function openDialog(options: OpenDialogOptions): Promise<OpenDialogAnswer> {
  return invoke<OpenDialogAnswer>('dialog_open', { options });
}

/** A message box with an OK button. */
export function message(text: string): Promise<void> {
  return invoke<null>('dialog_message', { message: text }).then(() => undefined);
}

/** A yes/no question; true when the user accepted. */
export function ask(text: string): Promise<boolean> {
  return invoke<boolean>('dialog_ask', { message: text }).then((answer) => answer === true);
}

/** A question with its own buttons: the index of the one chosen, null when the question was closed. */
export function choose(title: string, text: string, buttons: readonly string[], defaultButton: number): Promise<number | null> {
  return invoke<number | null>('dialog_choose', { title, text, buttons, default: defaultButton }).then((answer) =>
    Number.isInteger(answer) ? answer : null,
  );
}

/** The native save picker: the path chosen, null when it was cancelled. */
export function save(title: string, defaultName: string): Promise<string | null> {
  return invoke<string | null>('dialog_save', { title, default_name: defaultName }).then((answer) =>
    typeof answer === 'string' && answer !== '' ? answer : null,
  );
}
