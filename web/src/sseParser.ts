// An incremental reader for a text/event-stream body. The browser's own
// EventSource spends tens of microseconds per event on the main thread, far
// too slow for a job that sends hundreds of thousands; this one only cuts
// lines and hands over the event name, data text and number. The number is
// the event's own `id:` line (the back end numbers every event), null
// without one: unlike EventSource, nothing carries over to the next event.
export type SseHandler = (event: string, data: string, id: number | null) => void;

const DIGITS = /^\d+$/;

export function createSseParser(onEvent: SseHandler): (chunk: string) => void {
  let buffer = '';
  let name = '';
  let data: string[] = [];
  let id: number | null = null;

  const dispatch = () => {
    if (data.length > 0) onEvent(name || 'message', data.join('\n'), id);
    name = '';
    data = [];
    id = null;
  };

  return (chunk) => {
    buffer += chunk;
    let start = 0;
    for (;;) {
      const end = buffer.indexOf('\n', start);
      if (end < 0) break;
      const line = buffer.charCodeAt(end - 1) === 13 && end > start ? buffer.slice(start, end - 1) : buffer.slice(start, end);
      start = end + 1;
      if (line === '') {
        dispatch();
        continue;
      }
      if (line.charCodeAt(0) === 58) continue; // ":" starts a comment (the server's keep-alive)
      const colon = line.indexOf(':');
      const field = colon < 0 ? line : line.slice(0, colon);
      let value = colon < 0 ? '' : line.slice(colon + 1);
      if (value.charCodeAt(0) === 32) value = value.slice(1);
      if (field === 'event') name = value;
      else if (field === 'data') data.push(value);
      else if (field === 'id') id = DIGITS.test(value) ? Number(value) : null;
    }
    buffer = buffer.slice(start);
  };
}
