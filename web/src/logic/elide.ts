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
