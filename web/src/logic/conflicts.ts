// The question a job asks before it writes onto files the destination
// already holds, and what each answer sends with the job.
import { formatDecimal } from './amounts';
import { elideMiddle } from './elide';

/** What find_conflicts answers: how many files would be written over, and a few of them. */
export interface Conflicts {
  count: number;
  /** Paths relative to the destination, a handful at most. */
  examples: string[];
  /** The back end stopped counting; where it does not say, a count at the limit tells it. */
  capped?: boolean;
}

/** The back end stops counting here. */
export const CONFLICT_COUNT_LIMIT = 100_000;

export const CONFLICT_TITLE = 'Ondaria';
export const CONFLICT_BUTTONS = ['Reemplazar', 'Omitir', 'Cancelar'] as const;
/** "Cancelar": Enter must not write over anything. */
export const CONFLICT_DEFAULT = 2;

export type OnExisting = 'replace' | 'skip';

// A deep tree's example may run to thousands of characters; the dialog
// shows its end, where the file's own name is.
const EXAMPLE_CHARS = 80;

/** "12 archivos ya existen en el destino (a.txt, b/c.txt, …). ¿Qué quieres hacer?" */
export function conflictQuestion({ count, examples, capped }: Conflicts): string {
  const many = typeof capped === 'boolean' ? capped : count >= CONFLICT_COUNT_LIMIT;
  const amount = many ? `más de ${formatDecimal(CONFLICT_COUNT_LIMIT)}` : formatDecimal(count);
  const subject = !many && count === 1 ? 'archivo ya existe' : 'archivos ya existen';
  const shown = examples.map((path) => elideMiddle(path, EXAMPLE_CHARS));
  if (many || count > examples.length) shown.push('…');
  const list = shown.length > 0 ? ` (${shown.join(', ')})` : '';
  return `${amount} ${subject} en el destino${list}. ¿Qué quieres hacer?`;
}

/** The button chosen; null (Cancelar, or the question closed) starts nothing. */
export function onExistingFor(choice: number | null): OnExisting | null {
  if (choice === 0) return 'replace';
  if (choice === 1) return 'skip';
  return null;
}
