// An incremental reader for a text/event-stream body. The browser's own
// EventSource spends tens of microseconds per event on the main thread, far
// too slow for a job that sends hundreds of thousands; this one only cuts
// lines and hands over the event name and data text.
export type SseHandler = (event: string, data: string) => void;

export function createSseParser(onEvent: SseHandler): (chunk: string) => void {
  let buffer = '';
  let name = '';
  let data: string[] = [];

  const dispatch = () => {
    if (data.length > 0) onEvent(name || 'message', data.join('\n'));
    name = '';
    data = [];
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
    }
    buffer = buffer.slice(start);
  };
}
