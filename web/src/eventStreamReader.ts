// Reads the back end's event stream: opens GET /events, cuts the body into
// events and parses their payloads, handing them over in batches. It runs in
// a worker where the page can start one, so that a big job's hundreds of
// thousands of events are cut and parsed beside the page rather than in the
// way of its frames; otherwise on the page itself, yielding between batches.
import { createSseParser } from './sseParser';

export interface EventBatch {
  names: string[];
  payloads: unknown[];
}

/** Events per batch: small enough to apply in a fraction of a frame. */
export const BATCH_EVENTS = 500;

// The protocol lets a progress event be dropped when the next one supersedes
// it: only the newest of a run is ever shown. A job sends three for every log
// line, so dropping them here spares the page most of the stream.
const PROGRESS_EVENT = 'operation://progress';

/** Resolves with the body once the server accepted; rejects with a text. */
export async function openEventStream(url: string, key: string, signal?: AbortSignal): Promise<ReadableStream<Uint8Array>> {
  let response: Response;
  try {
    response = await fetch(url, {
      headers: { 'X-Ondaria-Key': key, Accept: 'text/event-stream' },
      cache: 'no-store',
      signal,
    });
  } catch (err) {
    throw String(err);
  }
  if (!response.ok || !response.body) throw `HTTP ${response.status}`;
  return response.body;
}

/**
 * Reads `body` to its end (or until it fails), calling `onBatch` with at most
 * BATCH_EVENTS events at a time and waiting for what it returns before going
 * on. Of consecutive progress events within a batch only the last is kept. A
 * payload that is not JSON is reported and skipped.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onBatch: (batch: EventBatch) => void | Promise<void>,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  // Payloads are parsed when their batch is handed over, so that a progress
  // event superseded by the next one is never parsed at all.
  let names: string[] = [];
  let texts: string[] = [];
  const feed = createSseParser((name, data) => {
    const last = names.length - 1;
    if (name === PROGRESS_EVENT && last >= 0 && names[last] === PROGRESS_EVENT) texts[last] = data;
    else {
      names.push(name);
      texts.push(data);
    }
  });
  const handOver = async () => {
    const batch: EventBatch = { names: [], payloads: [] };
    texts.forEach((text, i) => {
      try {
        batch.payloads.push(JSON.parse(text));
        batch.names.push(names[i]);
      } catch (err) {
        console.error(`${names[i]}:`, err);
      }
    });
    names = [];
    texts = [];
    await onBatch(batch);
  };
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      // A busy page gets the stream in chunks of megabytes: each is cut a
      // slice at a time so that no batch grows far past its size.
      const text = decoder.decode(value, { stream: true });
      for (let at = 0; at < text.length; at += SLICE_CHARS) {
        feed(text.slice(at, at + SLICE_CHARS));
        if (names.length >= BATCH_EVENTS) await handOver();
      }
      if (names.length > 0) await handOver();
    }
  } catch {
    // The connection dropped or was closed.
  }
}

// About a hundred events of the usual size; the parser takes any cut, even
// one inside a character pair.
export const SLICE_CHARS = 16 * 1024;
