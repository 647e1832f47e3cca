import { describe, expect, it, vi } from 'vitest';
import { BATCH_EVENTS, readEventStream, SLICE_CHARS, type EventBatch } from '../src/eventStreamReader';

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

const flat = (batches: EventBatch[]) => batches.flatMap((b) => b.names.map((name, i) => [name, b.payloads[i]]));

describe('event stream reader', () => {
  it('keeps only the last of consecutive progress events, never one before a line', async () => {
    const batches = await read([progress(1) + progress(2) + progress(3) + log('a') + progress(4) + log('b') + progress(5) + progress(6) + finished]);
    expect(flat(batches)).toEqual([
      ['operation://progress', { percent: 3, text: 'p3' }],
      ['operation://log', { message: 'a' }],
      ['operation://progress', { percent: 4, text: 'p4' }],
      ['operation://log', { message: 'b' }],
      ['operation://progress', { percent: 6, text: 'p6' }],
      ['operation://finished', { success: true }],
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

  it('ends quietly when the connection fails halfway, after what had arrived', async () => {
    const encoder = new TextEncoder();
    const failing = new ReadableStream<Uint8Array>({
      pull(controller) {
        controller.enqueue(encoder.encode(log('a')));
        controller.error(new Error('reset'));
      },
    });
    const batches: EventBatch[] = [];
    await readEventStream(failing, (batch) => void batches.push(batch));
    expect(flat(batches)).toEqual([['operation://log', { message: 'a' }]]);
  });
});
