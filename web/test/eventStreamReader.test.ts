import { describe, expect, it, vi } from 'vitest';
import { BATCH_EVENTS, batchPayloads, READ_BYTES, readEventStream, SLICE_CHARS, type EventBatch } from '../src/eventStreamReader';

const sse = (name: string, payload: unknown) => `event: ${name}\ndata: ${JSON.stringify(payload)}\n\n`;
const progress = (percent: number) => sse('operation://progress', { percent, text: `p${percent}` });
const log = (message: string) => sse('operation://log', { message });
const finished = sse('operation://finished', { success: true });

function body(chunks: string[]): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      chunks.forEach((chunk) => controller.enqueue(encoder.encode(chunk)));
      controller.close();
    },
  });
}

async function read(chunks: string[]): Promise<EventBatch[]> {
  const batches: EventBatch[] = [];
  await readEventStream(body(chunks), (batch) => void batches.push(batch));
  return batches;
}

const flat = (batches: EventBatch[]) =>
  batches.flatMap((b) => {
    const payloads = batchPayloads(b);
    expect(payloads).toHaveLength(b.names.length);
    return b.names.map((name, i) => [name, payloads[i]]);
  });

describe('event stream reader', () => {
  it('keeps of the progress events between lines only the newest, never crossing the end of a job', async () => {
    const batches = await read([
      progress(1) + progress(2) + log('a') + progress(3) + log('b') + progress(4) + finished + progress(5) + log('c'),
    ]);
    expect(flat(batches)).toEqual([
      ['operation://log', { message: 'a' }],
      ['operation://log', { message: 'b' }],
      ['operation://progress', { percent: 4, text: 'p4' }],
      ['operation://finished', { success: true }],
      ['operation://progress', { percent: 5, text: 'p5' }],
      ['operation://log', { message: 'c' }],
    ]);
  });

  it('gives the same events in the same order wherever the bytes are cut', async () => {
    const stream = [log('Versión ñ → C:\\x'), progress(1), log('b'), finished].join('');
    const bytes = new TextEncoder().encode(stream);
    const whole = flat(await read([stream]));
    for (const size of [1, 2, 5, 17, 64]) {
      const batches: EventBatch[] = [];
      const pieces = new ReadableStream<Uint8Array>({
        start(controller) {
          for (let i = 0; i < bytes.length; i += size) controller.enqueue(bytes.slice(i, i + size));
          controller.close();
        },
      });
      await readEventStream(pieces, (batch) => void batches.push(batch));
      expect(flat(batches)).toEqual(whole);
    }
  });

  it('reads a byte stream into its own buffer, used again, without mixing up what it read', async () => {
    // Several times the buffer's size, in pieces that do not line up with it.
    const lines = Array.from({ length: Math.ceil((3 * READ_BYTES) / 40) }, (_, i) => log(`línea ${i}`));
    const bytes = new TextEncoder().encode(lines.join(''));
    const piece = 5000;
    let at = 0;
    const stream = new ReadableStream({
      type: 'bytes',
      pull(controller) {
        controller.enqueue(bytes.slice(at, at + piece));
        at += piece;
        if (at >= bytes.length) controller.close();
      },
    });
    const getReader = vi.spyOn(stream, 'getReader');
    const batches: EventBatch[] = [];
    await readEventStream(stream as ReadableStream<Uint8Array>, (batch) => void batches.push(batch));
    expect(getReader).toHaveBeenCalledWith({ mode: 'byob' });
    expect(flat(batches)).toEqual(lines.map((_, i) => ['operation://log', { message: `línea ${i}` }]));
  });

  it('hands a big chunk over in batches of bounded size, waiting for each', async () => {
    const lines = Array.from({ length: 3 * BATCH_EVENTS + 7 }, (_, i) => log(`l${i}`));
    const sizes: number[] = [];
    let inFlight = 0;
    await readEventStream(body([lines.join('')]), async (batch) => {
      expect(inFlight).toBe(0);
      inFlight += 1;
      sizes.push(batch.names.length);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight -= 1;
    });
    // A batch is handed over at the end of the slice that fills it.
    const perSlice = Math.ceil(SLICE_CHARS / Math.min(...lines.map((l) => l.length))) + 1;
    expect(Math.max(...sizes)).toBeLessThan(BATCH_EVENTS + perSlice);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(lines.length);
    expect(sizes.length).toBeGreaterThan(2);
  });

  it('skips a payload that is not JSON and goes on', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const batches = await read([log('a') + 'event: operation://log\ndata: {broken\n\n' + log('b')]);
    expect(flat(batches)).toEqual([
      ['operation://log', { message: 'a' }],
      ['operation://log', { message: 'b' }],
    ]);
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });

  it("keeps each event's number with it when others are dropped or skipped", async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const numbered = (id: number, text: string) => `id: ${id}\n${text}`;
    const batches = await read([
      numbered(1, progress(1)) +
        numbered(2, log('a')) +
        numbered(3, progress(2)) +
        numbered(4, 'event: operation://log\ndata: {broken\n\n') +
        log('sin número') +
        numbered(6, finished),
    ]);
    expect(batches.flatMap((b) => b.names.map((name, i) => `${b.ids[i]} ${name}`))).toEqual([
      '2 operation://log',
      '3 operation://progress',
      'null operation://log',
      '6 operation://finished',
    ]);
    expect(flat(batches)[1]).toEqual(['operation://progress', { percent: 2, text: 'p2' }]);
    error.mockRestore();
  });

  it('ends when the connection fails halfway, after what had arrived, saying what failed', async () => {
    const encoder = new TextEncoder();
    const failing = (thrown: unknown) =>
      new ReadableStream<Uint8Array>({
        pull(controller) {
          controller.enqueue(encoder.encode(log('a')));
          controller.error(thrown);
        },
      });
    const batches: EventBatch[] = [];
    const error = await readEventStream(failing(new Error('reset')), (batch) => void batches.push(batch));
    expect(flat(batches)).toEqual([['operation://log', { message: 'a' }]]);
    expect(error).toEqual(new Error('reset'));
    // Whatever is thrown comes back an Error.
    const plain = await readEventStream(failing('cortado'), () => undefined);
    expect(plain).toBeInstanceOf(Error);
    expect(plain!.message).toBe('cortado');
    // The body's own end is no failure.
    expect(await readEventStream(body([log('b')]), () => undefined)).toBeNull();
  });
});
