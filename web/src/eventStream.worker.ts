// The event stream read off the page: opens it with the URL and key the page
// sends, then posts what happens: 'open' or 'failed', batches of events, and
// 'ended' when the stream is gone, with what ended it when it was not the
// body's end.
import { openEventStream, readEventStream, type EventBatch } from './eventStreamReader';

export type WorkerNews =
  | { type: 'open' }
  | { type: 'failed'; text: string }
  | ({ type: 'events' } & EventBatch)
  | { type: 'ended'; error: string | null };

// The page's type library describes windows; a worker's scope is this much.
const scope = self as unknown as {
  postMessage(news: WorkerNews): void;
  onmessage: ((message: MessageEvent<{ url: string; key: string }>) => void) | null;
};
const post = (news: WorkerNews) => scope.postMessage(news);

scope.onmessage = async (message) => {
  let body: ReadableStream<Uint8Array>;
  try {
    body = await openEventStream(message.data.url, message.data.key);
  } catch (err) {
    post({ type: 'failed', text: err instanceof Error ? err.message : String(err) });
    return;
  }
  post({ type: 'open' });
  const error = await readEventStream(body, (batch) => post({ type: 'events', ...batch }));
  post({ type: 'ended', error: error ? error.message : null });
};
