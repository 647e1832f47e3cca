// Reads the back end's event stream: opens GET /events, cuts the body into
// events and parses their payloads, handing them over in batches. It runs in
// a worker where the page can start one, so that a big job's hundreds of
// thousands of events are cut and parsed beside the page rather than in the
// way of its frames; otherwise on the page itself, yielding between batches.
import { createSseParser } from './sseParser';

export interface EventBatch {
  names: string[];
  /** Each event's number on the stream, null where it has none; in the order of `names`. */
  ids: (number | null)[];
  /** The payloads as the text of one JSON array, in the order of `names`. */
  payloads: string;
}

/** The batch's payloads as values. */
export const batchPayloads = (batch: EventBatch): unknown[] => JSON.parse(batch.payloads) as unknown[];

/** Events per batch: small enough to apply in a fraction of a frame. */
export const BATCH_EVENTS = 500;

// The protocol lets a progress event be dropped when a later one supersedes
// it: only the newest is ever shown, and log lines do not depend on it. A job
// sends three for every log line, so dropping them here spares the page most
// of the stream. Any other event (the end of a job) is never crossed.
const PROGRESS_EVENT = 'operation://progress';
const LOG_EVENT = 'operation://log';

/** What was thrown, as an Error: its own when it is one. */
export const asError = (thrown: unknown): Error => (thrown instanceof Error ? thrown : new Error(String(thrown)));

/** Resolves with the body once the server accepted; rejects with an Error. */
export async function openEventStream(url: string, key: string, signal?: AbortSignal): Promise<ReadableStream<Uint8Array>> {
  let response: Response;
  try {
    response = await fetch(url, {
      headers: { 'X-Ondaria-Key': key, Accept: 'text/event-stream' },
      cache: 'no-store',
      signal,
    });
  } catch (err) {
    throw asError(err);
  }
  if (!response.ok || !response.body) throw new Error(`HTTP ${response.status}`);
  return response.body;
}

/**
 * Reads `body` to its end (or until it fails), calling `onBatch` with at most
 * BATCH_EVENTS events at a time and waiting for what it returns before going
 * on. Within a batch, a progress event followed by a later one with only log
 * lines between them is dropped. A payload that is not JSON is reported and
 * skipped. Resolves with what ended the reading when it was not the end of
 * the body (a dropped connection, a failing batch), else with null.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onBatch: (batch: EventBatch) => void | Promise<void>,
): Promise<Error | null> {
  const readChunk = chunkReader(body);
  const decoder = new TextDecoder();
  // Payloads are checked when their batch is handed over, so that a progress
  // event superseded by a later one is never parsed at all. A batch crosses
  // to the page as one JSON text: copying a string costs a tenth of copying
  // the objects it holds.
  let names: string[] = [];
  let ids: (number | null)[] = [];
  let texts: (string | null)[] = [];
  let supersedable = -1; // a progress event with only log lines after it
  let dropped = 0;
  const feed = createSseParser((name, data, id) => {
    if (name === PROGRESS_EVENT) {
      if (supersedable >= 0) {
        texts[supersedable] = null;
        dropped += 1;
      }
      supersedable = names.length;
    } else if (name !== LOG_EVENT) supersedable = -1;
    names.push(name);
    ids.push(id);
    texts.push(data);
  });
  const handOver = async () => {
    const kept: string[] = [];
    const keptNames: string[] = [];
    const keptIds: (number | null)[] = [];
    texts.forEach((text, i) => {
      if (text === null) return;
      try {
        JSON.parse(text);
        kept.push(text);
        keptNames.push(names[i]);
        keptIds.push(ids[i]);
      } catch (err) {
        console.error(`${names[i]}:`, err);
      }
    });
    names = [];
    ids = [];
    texts = [];
    supersedable = -1;
    dropped = 0;
    await onBatch({ names: keptNames, ids: keptIds, payloads: `[${kept.join(',')}]` });
  };
  try {
    for (;;) {
      const value = await readChunk();
      if (!value) break;
      // A busy page gets the stream in chunks of megabytes: each is cut a
      // slice at a time so that no batch grows far past its size.
      const text = decoder.decode(value, { stream: true });
      for (let at = 0; at < text.length; at += SLICE_CHARS) {
        feed(text.slice(at, at + SLICE_CHARS));
        if (names.length - dropped >= BATCH_EVENTS) await handOver();
      }
      if (names.length > 0) await handOver();
    }
  } catch (err) {
    return asError(err);
  }
  return null;
}

/** Bytes asked for at a time where the stream lets the reader bring its own buffer. */
export const READ_BYTES = 64 * 1024;

// Reads into one buffer used again for every read where the stream allows
// it. A buffer the browser makes for each read is freed only by a full
// collection, so a big job's tens of megabytes would bring one on in the
// middle of the stream, and it stalls reading while it runs.
function chunkReader(body: ReadableStream<Uint8Array>): () => Promise<Uint8Array | undefined> {
  let own: ReadableStreamBYOBReader;
  try {
    own = body.getReader({ mode: 'byob' });
  } catch {
    const reader = body.getReader();
    return async () => {
      const { value, done } = await reader.read();
      return done ? undefined : value;
    };
  }
  let buffer = new ArrayBuffer(READ_BYTES);
  return async () => {
    const { value, done } = await own.read(new Uint8Array(buffer));
    if (done || !value) return undefined;
    buffer = value.buffer as ArrayBuffer;
    return value;
  };
}

// About a hundred events of the usual size; the parser takes any cut, even
// one inside a character pair.
export const SLICE_CHARS = 16 * 1024;
