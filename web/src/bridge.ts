// The page's only contact with the back end: commands and dialogs are POSTed
// to /ipc/<name>, events arrive on one shared event stream. The per-process
// key comes in the URL fragment, which the browser never sends to the server.
import { createSseParser } from './sseParser';
import type { OpenDialogAnswer, OpenDialogOptions } from './types';

export interface BridgeEvent<T> {
  payload: T;
}
export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

function readKey(): string {
  const params = new URLSearchParams(location.hash.replace(/^#/, ''));
  return params.get('key') ?? '';
}

const key = readKey();

/** Calls a back-end command; rejects with the back end's error text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
      method: 'POST',
      headers: { 'X-Ondaria-Key': key, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  } catch (err) {
    throw String(err);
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
  if (!response.ok && parsed && typeof body === 'string') throw body;
  throw `HTTP ${response.status}${text ? `: ${text}` : ''}`;
}

// One stream serves every subscription: a streamed GET /events read and cut
// into events here. It is opened by the first listen(), reopened after a drop
// while anyone listens (as EventSource would), closed with the last handler.
type RawHandler = (data: string) => void;
const handlers = new Map<string, Set<RawHandler>>();
let handlerCount = 0;
let stream: { abort: AbortController; opened: Promise<void> } | null = null;

const RECONNECT_DELAY_MS = 1000;

function deliver(event: string, data: string) {
  const set = handlers.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(data);
    } catch (err) {
      // One bad payload must not stop the stream for everyone else.
      console.error(`${event}:`, err);
    }
  }
}

function connect(): Promise<void> {
  if (stream) return stream.opened;
  const abort = new AbortController();
  const opened = (async () => {
    let response: Response;
    try {
      response = await fetch('/events', {
        headers: { 'X-Ondaria-Key': key, Accept: 'text/event-stream' },
        cache: 'no-store',
        signal: abort.signal,
      });
    } catch (err) {
      throw String(err);
    }
    if (!response.ok || !response.body) throw `HTTP ${response.status}`;
    void pump(response.body, abort);
  })();
  const current = { abort, opened };
  stream = current;
  opened.catch(() => {
    if (stream === current) stream = null;
  });
  return opened;
}

async function pump(body: ReadableStream<Uint8Array>, abort: AbortController) {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const feed = createSseParser(deliver);
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      feed(decoder.decode(value, { stream: true }));
    }
  } catch {
    // Aborted by the last unlisten, or the connection dropped.
  }
  if (abort.signal.aborted || stream?.abort !== abort) return;
  stream = null;
  setTimeout(() => {
    if (handlerCount > 0 && !stream) connect().catch(() => undefined);
  }, RECONNECT_DELAY_MS);
}

/** Subscribes to a named event once the stream is connected. */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  await connect();
  const raw: RawHandler = (data) => handler({ payload: JSON.parse(data) as T });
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
      stream.abort.abort();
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
