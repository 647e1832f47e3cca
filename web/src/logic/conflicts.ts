// The question a job asks before it writes onto files the destination
// already holds, and what each answer sends with the job.
import { formatDecimal } from './amounts';
import { elidePath } from './elide';

/** What find_conflicts answers: how many files would be written over, and a few of them. */
export interface Conflicts {
  count: number;
  /** Paths relative to the destination, a handful at most. */
  examples: string[];
  /** The back end stopped counting; where it does not say, a count at the limit tells it. */
  capped?: boolean;
  /** Of `count`, folders standing where a file would go; absent from an older back end. */
  folders?: number;
}

/** The back end stops counting here. */
export const CONFLICT_COUNT_LIMIT = 100_000;

export const CONFLICT_TITLE = 'Ondaria';
export const CONFLICT_BUTTONS = ['Reemplazar los distintos', 'Reemplazar todos', 'Omitir', 'Cancelar'] as const;
/** "Reemplazar los distintos", the recommended answer: only files that differ from their source are written over. */
export const CONFLICT_DEFAULT = 0;

export type OnExisting = 'replace' | 'skip' | 'changed';

// A deep tree's example may run to thousands of characters; the dialog
// shows its start and its end, whole names only, the file's own always.
const EXAMPLE_CHARS = 80;

const counted = (n: number, one: string, many: string) => `${formatDecimal(n)} ${n === 1 ? one : many}`;

// "1 archivo ya existe", "2 archivos y 1 carpeta ya existen", "1 carpeta ya existe".
function subject(count: number, folders: number, many: boolean): string {
  if (many) return `más de ${formatDecimal(CONFLICT_COUNT_LIMIT)} ${folders > 0 ? 'archivos y carpetas' : 'archivos'} ya existen`;
  const files = count - folders;
  const parts = [
    ...(files > 0 ? [counted(files, 'archivo', 'archivos')] : []),
    ...(folders > 0 ? [counted(folders, 'carpeta', 'carpetas')] : []),
  ];
  return `${parts.join(' y ')} ${count === 1 ? 'ya existe' : 'ya existen'}`;
}

/**
 * "2 archivos y 1 carpeta ya existen en el destino:", the examples one a
 * line ("…" when there are more), then "¿Qué quieres hacer?".
 */
export function conflictQuestion({ count, examples, capped, folders }: Conflicts): string {
  const many = typeof capped === 'boolean' ? capped : count >= CONFLICT_COUNT_LIMIT;
  const inFolders = typeof folders === 'number' && folders > 0 ? Math.min(folders, count) : 0;
  const shown = examples.map((path) => elidePath(path, EXAMPLE_CHARS));
  if (many || count > examples.length) shown.push('…');
  return [`${subject(count, inFolders, many)} en el destino:`, ...shown, '', '¿Qué quieres hacer?'].join('\n');
}

/** The button chosen; null (Cancelar, or the question closed) starts nothing. */
export function onExistingFor(choice: number | null): OnExisting | null {
  if (choice === 0) return 'changed';
  if (choice === 1) return 'replace';
  if (choice === 2) return 'skip';
  return null;
}
