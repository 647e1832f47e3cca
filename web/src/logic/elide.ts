// Long paths shown whole would push what sits beside them out of view; the
// end of a path (the folder that matters) is kept and the middle given up.

/**
 * `text` shortened to at most `max` characters by putting "…" in its middle,
 * keeping twice as much of the end as of the start; unchanged when it fits.
 * Counts code points, so no character is cut in half.
 */
export function elideMiddle(text: string, max: number): string {
  const chars = Array.from(text);
  if (chars.length <= max) return text;
  const kept = Math.max(0, max - 1);
  const head = Math.floor(kept / 3);
  const tail = kept - head;
  return chars.slice(0, head).join('') + '…' + chars.slice(chars.length - tail).join('');
}

/**
 * A path shortened to about `max` characters by leaving out whole folders
 * from its middle ("datos/…/2024/informe.pdf"): every name shown is whole,
 * and the last one (the file's own) is always there, even alone past `max`.
 * Keeps its first name (the drive or the top folder) when there is room,
 * then as many of the last folders as fit, then more of the first ones.
 */
export function elidePath(path: string, max: number): string {
  const length = (text: string) => Array.from(text).length;
  if (length(path) <= max) return path;
  // Where each name starts: after each separator, either kind.
  const starts = [0];
  for (let i = 0; i < path.length; i++) if (path[i] === '/' || path[i] === '\\') starts.push(i + 1);
  const names = starts.length;
  if (names < 2) return elideMiddle(path, max);
  const shown = (head: number, tail: number) =>
    path.slice(0, head === 0 ? 0 : starts[head]) + '…' + path.slice(starts[names - tail] - 1);
  let head = 0;
  let tail = 1;
  const fits = (h: number, t: number) => h + t < names && length(shown(h, t)) <= max;
  if (fits(1, tail)) head = 1;
  while (fits(head, tail + 1)) tail += 1;
  while (fits(head + 1, tail)) head += 1;
  return shown(head, tail);
}
