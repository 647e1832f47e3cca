// The page's only contact with the back end: commands and dialogs are POSTed
// to /ipc/<name>, events arrive on one shared EventSource. The per-process
// key comes in the URL fragment, which the browser never sends to the server.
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

// One stream serves every subscription; it is opened by the first listen()
// and closed when the last handler goes away.
let source: EventSource | null = null;
let opened: Promise<void> | null = null;
let handlerCount = 0;

function connect(): Promise<void> {
  if (source && opened) return opened;
  const stream = new EventSource(`/events?key=${encodeURIComponent(key)}`);
  source = stream;
  opened = new Promise<void>((resolve, reject) => {
    const onOpen = () => {
      stream.removeEventListener('error', onError);
      resolve();
    };
    // A refused stream (bad key, server gone) ends CLOSED; a CONNECTING
    // state means the browser is already retrying, so keep waiting.
    const onError = () => {
      if (stream.readyState !== EventSource.CLOSED) return;
      stream.removeEventListener('open', onOpen);
      if (source === stream) {
        source = null;
        opened = null;
      }
      reject('no se pudo abrir el canal de eventos');
    };
    stream.addEventListener('open', onOpen, { once: true });
    stream.addEventListener('error', onError);
  });
  return opened;
}

/** Subscribes to a named event once the stream is connected. */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  await connect();
  const stream = source as EventSource;
  const onMessage = (message: MessageEvent<string>) => {
    handler({ payload: JSON.parse(message.data) as T });
  };
  stream.addEventListener(event, onMessage as EventListener);
  handlerCount += 1;
  let active = true;
  return async () => {
    if (!active) return;
    active = false;
    stream.removeEventListener(event, onMessage as EventListener);
    handlerCount -= 1;
    if (handlerCount === 0 && source === stream) {
      stream.close();
      source = null;
      opened = null;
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
