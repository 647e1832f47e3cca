import type { OpenDialogAnswer } from '../types';

/** The picker answers nothing, one path or several; the page wants a list. */
export function toPathList(answer: OpenDialogAnswer): string[] {
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}

/** Appends the picked paths that are not listed yet, keeping first positions. */
export function addSources(current: readonly string[], picked: readonly string[]): string[] {
  const seen = new Set(current);
  const next = [...current];
  for (const path of picked) {
    if (seen.has(path)) continue;
    seen.add(path);
    next.push(path);
  }
  return next;
}
