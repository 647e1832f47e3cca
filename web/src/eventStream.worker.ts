// The event stream read off the page: opens it with the URL and key the page
// sends, then posts what happens: 'open' or 'failed', batches of events, and
// 'ended' when the stream is gone.
import { openEventStream, readEventStream, type EventBatch } from './eventStreamReader';

export type WorkerNews =
  | { type: 'open' }
  | { type: 'failed'; text: string }
  | ({ type: 'events' } & EventBatch)
  | { type: 'ended' };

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
    post({ type: 'failed', text: String(err) });
    return;
  }
  post({ type: 'open' });
  await readEventStream(body, (batch) => post({ type: 'events', ...batch }));
  post({ type: 'ended' });
};
