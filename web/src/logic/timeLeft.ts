// How long a running job has left, from what it still has to do (bytes and
// files) at the costs seen so far: a cost per byte and a cost per file.
//
// One rate would not do: a job of small files runs at the pace of opening
// and closing them (20 MB/s), a big file at the disk's (hundreds of MB/s),
// and a job that starts with the former would say minutes for seconds of the
// latter. The two costs are told apart by when they show: a stretch between
// two samples in which no file was finished is the inside of a file, all
// bytes; what the stretches in which files were finished took beyond their
// bytes is the files' own cost.
//
// Until both costs are known, an estimate is only told when the work left
// looks like the work done (as many bytes per file), so that any split of
// the time between bytes and files gives the same answer.

export interface PaceSample {
  readonly at: number; // ms, on the page's steady clock
  /** Bytes written: files kept as they were cost no time and are not among them. */
  readonly bytes: number;
  readonly files: number;
  /** Bytes of files kept as they were, and how many. */
  readonly kept: number;
  readonly keptFiles: number;
}

export interface Pace {
  /** The totals the samples belong to; new totals start afresh. */
  readonly totalBytes: number;
  readonly totalFiles: number;
  readonly last: PaceSample | null;
  /** Stretches in which no file was finished: their time (ms) and bytes. */
  readonly insideMs: number;
  readonly insideBytes: number;
  /** Stretches in which files were finished: their time (ms), bytes and files. */
  readonly acrossMs: number;
  readonly acrossBytes: number;
  readonly acrossFiles: number;
}

export const emptyPace: Pace = {
  totalBytes: 0,
  totalFiles: 0,
  last: null,
  insideMs: 0,
  insideBytes: 0,
  acrossMs: 0,
  acrossBytes: 0,
  acrossFiles: 0,
};

/** Nothing is told from less of the job than this: its first moments say little. */
export const MIN_SEEN_MS = 1500;
/** Time seen inside files before their cost per byte is taken as known. */
export const MIN_INSIDE_MS = 500;
/** Time seen in stretches where files were finished before their cost per file is taken as known. */
export const MIN_SEEN_FILES_MS = 500;
/** How far apart the work left and the work done may be, per byte and per file, while only their sum is known. */
export const LIKE_DONE = 1.25;

/**
 * The pace with `processed` bytes (of which `kept.bytes` were the
 * `kept.files` files kept as they were) and `files` written, seen at `at`. New totals (the measuring pass
 * gives way to the job) or counts that went back start afresh; a sample older
 * than the last is ignored.
 */
export function addPaceSample(
  pace: Pace,
  at: number,
  processed: number,
  files: number,
  totalBytes: number,
  totalFiles: number,
  kept: { bytes: number; files: number } = { bytes: 0, files: 0 },
): Pace {
  if (![at, processed, files, totalBytes, totalFiles, kept.bytes, kept.files].every(Number.isFinite)) return pace;
  const sample = { at, bytes: Math.max(0, processed - kept.bytes), files, kept: kept.bytes, keptFiles: kept.files };
  const last = pace.last;
  const fresh = !last || totalBytes !== pace.totalBytes || totalFiles !== pace.totalFiles || sample.bytes < last.bytes || files < last.files;
  if (fresh) return { ...emptyPace, totalBytes, totalFiles, last: sample };
  if (at < last.at) return pace;
  const ms = at - last.at;
  const moreBytes = sample.bytes - last.bytes;
  const moreFiles = files - last.files;
  if (moreFiles === 0) return { ...pace, last: sample, insideMs: pace.insideMs + ms, insideBytes: pace.insideBytes + moreBytes };
  return {
    ...pace,
    last: sample,
    acrossMs: pace.acrossMs + ms,
    acrossBytes: pace.acrossBytes + moreBytes,
    acrossFiles: pace.acrossFiles + moreFiles,
  };
}

/** Seconds left; 0 once done; null while it cannot be told meaningfully. */
export function paceSecondsLeft(pace: Pace): number | null {
  const { last, totalBytes, totalFiles } = pace;
  if (!last || !(totalBytes > 0)) return null;
  const bytesLeft = Math.max(0, totalBytes - last.bytes - last.kept);
  const filesLeft = Math.max(0, totalFiles - last.files - last.keptFiles);
  if (bytesLeft === 0 && (filesLeft === 0 || totalFiles === 0)) return 0;
  const seenMs = pace.insideMs + pace.acrossMs;
  if (seenMs < MIN_SEEN_MS) return null;

  if (pace.insideMs >= MIN_INSIDE_MS && pace.insideBytes > 0) {
    const msPerByte = pace.insideMs / pace.insideBytes;
    // Files still to come, and too few seen through to tell what each costs
    // (a stretch is a frame at least, however short the files in it).
    if (pace.acrossMs < MIN_SEEN_FILES_MS || pace.acrossFiles === 0)
      return filesLeft > 1 ? null : (bytesLeft * msPerByte) / 1000;
    const msPerFile = Math.max(0, pace.acrossMs - pace.acrossBytes * msPerByte) / pace.acrossFiles;
    return (filesLeft * msPerFile + bytesLeft * msPerByte) / 1000;
  }

  // Only the sum of the two costs is known: the answer holds while what is
  // left is, per byte and per file, like what was done.
  const bytesDone = pace.insideBytes + pace.acrossBytes;
  const filesDone = pace.acrossFiles;
  if (!(bytesDone > 0) || filesDone === 0) return null;
  const byBytes = bytesLeft / bytesDone;
  const byFiles = filesLeft / filesDone;
  if (Math.max(byBytes, byFiles) > LIKE_DONE * Math.min(byBytes, byFiles)) return null;
  return (seenMs * (byBytes + byFiles)) / 2 / 1000;
}
