// The question a deletion asks before it starts, from what measure_sources
// counted: nothing is removed unless "Eliminar" is chosen.
import type { SourceCounts } from '../types';
import { formatDecimal, formatSize } from './amounts';

export const DELETE_TITLE = 'Ondaria';
export const DELETE_BUTTONS = ['Eliminar', 'Cancelar'] as const;
/** Cancelar: a question answered by Enter alone removes nothing. */
export const DELETE_DEFAULT = 1;

export function deleteQuestion({ files, folders, bytes }: Pick<SourceCounts, 'files' | 'folders' | 'bytes'>): string {
  return (
    `¿Eliminar definitivamente ${formatDecimal(files)} archivos y ${formatDecimal(folders)} carpetas ` +
    `(${formatSize(bytes)})? No pasan por la papelera y no se puede deshacer.`
  );
}

/** Only the "Eliminar" button deletes; Cancelar, a closed question or anything else does not. */
export function choiceDeletes(choice: number | null): boolean {
  return choice === 0;
}
