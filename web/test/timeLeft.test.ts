import { describe, expect, it } from 'vitest';
import { addSample, bytesPerSecond, emptyMeter, secondsLeft } from '../src/logic/rate';
import { addPaceSample, emptyPace, paceSecondsLeft, type Pace } from '../src/logic/timeLeft';
// Recorded from a real ondaria-serve by fixtures/recordMixedJob.mjs.
import recorded from './fixtures/mixedJob.json';

// A job as the back end runs it and the page sees it. Each file costs
// `fileMs` of its own and its bytes at `bytesPerMs`; a progress event goes
// out as a file starts and after each 1 MiB it writes, with the files done
// so far. The page takes one sample a frame (16 ms): the newest event that
// reached it, stamped with the frame's time.
const MiB = 1024 ** 2;
const FRAME_MS = 16;

interface Stretch {
  files: number;
  bytes: number; // each
  fileMs: number;
  bytesPerMs: number;
}

interface Seen {
  at: number;
  processed: number;
  files: number;
  /** Seconds the job really had left. */
  truth: number;
}

function record(stretches: Stretch[], stall?: { atMs: number; ms: number }): Seen[] {
  const events: { at: number; processed: number; files: number }[] = [];
  let at = 0;
  let processed = 0;
  let files = 0;
  let stalled = false;
  const pause = () => {
    if (stall && !stalled && at >= stall.atMs) {
      stalled = true;
      at += stall.ms;
    }
  };
  for (const s of stretches) {
    for (let f = 0; f < s.files; f++) {
      events.push({ at, processed, files });
      let left = s.bytes;
      while (left > 0) {
        const chunk = Math.min(MiB, left);
        at += chunk / s.bytesPerMs;
        pause();
        processed += chunk;
        left -= chunk;
        events.push({ at, processed, files });
      }
      at += s.fileMs;
      files += 1;
    }
  }
  events.push({ at, processed, files });
  const end = at;
  const seen: Seen[] = [];
  let next = 0;
  for (let frame = FRAME_MS; next < events.length; frame += FRAME_MS) {
    let newest: (typeof events)[number] | null = null;
    while (next < events.length && events[next].at <= frame) newest = events[next++];
    // A quiet stream still gets a sample a second (the page's tick), with the counts it has.
    const last = seen[seen.length - 1];
    if (newest) seen.push({ at: frame, processed: newest.processed, files: newest.files, truth: (end - frame) / 1000 });
    else if (last && frame - last.at >= 1000)
      seen.push({ at: frame, processed: last.processed, files: last.files, truth: (end - frame) / 1000 });
  }
  return seen;
}

const totalsOf = (stretches: Stretch[]) => ({
  bytes: stretches.reduce((n, s) => n + s.files * s.bytes, 0),
  files: stretches.reduce((n, s) => n + s.files, 0),
});

/** The estimate after each sample, beside what was really left. */
function replay(stretches: Stretch[], stall?: { atMs: number; ms: number }) {
  const totals = totalsOf(stretches);
  let pace: Pace = emptyPace;
  return record(stretches, stall).map((s) => {
    pace = addPaceSample(pace, s.at, s.processed, s.files, totals.bytes, totals.files);
    return { at: s.at, fraction: s.processed / totals.bytes, truth: s.truth, told: paceSecondsLeft(pace) };
  });
}

const within = (told: number, truth: number, share: number) => Math.abs(told - truth) <= share * truth + 0.5;

// 20,000 small files at about 20 MB/s, then 2.5 GB of big files at about 600 MB/s.
const SMALL_THEN_BIG: Stretch[] = [
  { files: 20_000, bytes: 1024, fileMs: 0.05, bytesPerMs: 600 * 1024 },
  { files: 5, bytes: 500 * MiB, fileMs: 2, bytesPerMs: 600 * 1024 },
];

describe('the time left of a mixed job', () => {
  it('says nothing while only small files were seen and big ones are to come, then tells it closely', () => {
    const run = replay(SMALL_THEN_BIG);
    const small = run.filter((r) => r.fraction < 20_000 * 1024 / totalsOf(SMALL_THEN_BIG).bytes);
    expect(small.length).toBeGreaterThan(50);
    // A per-byte rate of the small files alone would have said some minutes.
    expect(small.filter((r) => r.told !== null)).toEqual([]);
    const told = run.filter((r) => r.told !== null);
    expect(told.length).toBeGreaterThan(100);
    // Once told, it holds within a fifth of what was really left.
    const off = told.filter((r) => !within(r.told!, r.truth, 0.2));
    expect(off).toEqual([]);
    // And it is told well before the end: from the first big file on.
    expect(told[0].truth).toBeGreaterThan(0.5 * run[0].truth);
  });

  it.each([
    ['3,000 files of 100 KB', [{ files: 3_000, bytes: 100 * 1024, fileMs: 1, bytesPerMs: 200 * 1024 }]],
    ['one file of 2 GB', [{ files: 1, bytes: 2048 * MiB, fileMs: 5, bytesPerMs: 300 * 1024 }]],
    [
      'big files first, then many small ones',
      [
        { files: 2, bytes: 300 * MiB, fileMs: 2, bytesPerMs: 400 * 1024 },
        { files: 4_000, bytes: 8 * 1024, fileMs: 0.5, bytesPerMs: 400 * 1024 },
      ],
    ],
    [
      'small, big and small again',
      [
        { files: 2_000, bytes: 4 * 1024, fileMs: 0.4, bytesPerMs: 500 * 1024 },
        { files: 3, bytes: 400 * MiB, fileMs: 2, bytesPerMs: 500 * 1024 },
        { files: 2_000, bytes: 4 * 1024, fileMs: 0.4, bytesPerMs: 500 * 1024 },
      ],
    ],
  ] as [string, Stretch[]][])('%s: when told, within a quarter of what was left', (_, stretches) => {
    const run = replay(stretches);
    const told = run.filter((r) => r.told !== null);
    expect(told.length).toBeGreaterThan(0);
    expect(told.filter((r) => !within(r.told!, r.truth, 0.25)).map((r) => [r.at, r.told, r.truth])).toEqual([]);
    // Told for most of the job's second half.
    const secondHalf = run.filter((r) => r.truth < run[0].truth / 2);
    expect(told.filter((r) => r.truth < run[0].truth / 2).length).toBeGreaterThan(0.8 * secondHalf.length);
  });

  it('nothing in its first moments, 0 at the end', () => {
    const run = replay([{ files: 100, bytes: 10 * MiB, fileMs: 1, bytesPerMs: 100 * 1024 }]);
    expect(run.filter((r) => r.at < 1500).every((r) => r.told === null)).toBe(true);
    expect(run[run.length - 1].told).toBe(0);
  });

  it('grows while the job stands still', () => {
    const run = replay([{ files: 1, bytes: 3000 * MiB, fileMs: 5, bytesPerMs: 300 * 1024 }], { atMs: 4000, ms: 4000 });
    const before = run.filter((r) => r.at <= 4000 && r.told !== null).at(-1)!;
    const during = run.filter((r) => r.at > 4000 && r.at < 8000 && r.told !== null);
    expect(during.length).toBeGreaterThan(1);
    for (let i = 1; i < during.length; i++) expect(during[i].told!).toBeGreaterThan(during[i - 1].told!);
    expect(during.at(-1)!.told!).toBeGreaterThan(before.told! * 1.3);
  });

  it('leaves files kept as they were out of the pace', () => {
    const totals = { bytes: 1000 * MiB, files: 2 };
    const kept = { bytes: 500 * MiB, files: 1 };
    // A file of 500 MiB kept at once, then the other one at 100 MiB/s.
    let pace = addPaceSample(emptyPace, 0, 0, 0, totals.bytes, totals.files);
    pace = addPaceSample(pace, 10, 500 * MiB, 0, totals.bytes, totals.files, kept);
    for (let ms = 100; ms <= 2000; ms += 100) {
      pace = addPaceSample(pace, ms, 500 * MiB + (ms / 1000) * 100 * MiB, 0, totals.bytes, totals.files, kept);
    }
    // 300 MiB left at 100 MiB/s.
    expect(paceSecondsLeft(pace)).toBeCloseTo(3, 1);
  });

  it('starts afresh on new totals and on counts that went back', () => {
    let pace = addPaceSample(emptyPace, 0, 0, 0, 0, 0);
    pace = addPaceSample(pace, 3000, 0, 0, 0, 0);
    pace = addPaceSample(pace, 3100, 0, 0, 10 * MiB, 10);
    expect(pace.insideMs + pace.acrossMs).toBe(0);
    pace = addPaceSample(pace, 5000, 5 * MiB, 5, 10 * MiB, 10);
    expect(pace.acrossFiles).toBe(5);
    expect(addPaceSample(pace, 6000, 1 * MiB, 1, 10 * MiB, 10).acrossFiles).toBe(0);
    expect(addPaceSample(pace, 4000, 6 * MiB, 6, 10 * MiB, 10)).toBe(pace);
  });
});

describe('the time left of a recorded job', () => {
  // 20,000 files of 1 KB, then three of 128 MiB, as the page received them.
  const replayed = () => {
    let pace: Pace = emptyPace;
    let meter = emptyMeter;
    return recorded.frames.map(([at, bytes, files]) => {
      pace = addPaceSample(pace, at, bytes, files, recorded.totalBytes, recorded.totalFiles);
      meter = addSample(meter, at, bytes, recorded.totalBytes);
      return {
        at,
        files,
        truth: (recorded.finishedMs - at) / 1000,
        told: paceSecondsLeft(pace),
        byBytesAlone: secondsLeft(bytes, recorded.totalBytes, bytesPerSecond(meter)),
      };
    });
  };

  it('says nothing through the small files, then holds within a tenth of what was left', () => {
    const run = replayed();
    const small = run.filter((r) => r.files < 20_000);
    expect(small.length).toBeGreaterThan(50);
    expect(small.filter((r) => r.told !== null)).toEqual([]);
    // What one byte rate said there: several times what was left.
    const late = small.filter((r) => r.byBytesAlone !== null).at(-1)!;
    expect(late.byBytesAlone! / late.truth).toBeGreaterThan(3);

    const told = run.filter((r) => r.told !== null);
    expect(told.filter((r) => !within(r.told!, r.truth, 0.1))).toEqual([]);
    // Told from the first big file's first half second on, to the end.
    expect(told[0].truth).toBeGreaterThan(0.5 * run[0].truth);
    expect(run.at(-1)!.told).toBe(0);
  });
});
