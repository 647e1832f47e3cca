import { useLayoutEffect, useRef } from 'preact/hooks';
import { pure } from './pure';
import { InPlaceActions } from './InPlaceActions';
import { SectionHead } from './SectionHead';

interface Props {
  sources: readonly string[];
  running: boolean;
  onAddFiles: () => void;
  onAddFolder: () => void;
  onClear: () => void;
  onRemove: (path: string) => void;
  onScan: () => void;
  onDelete: () => void;
}

/**
 * Where the keyboard goes once a row's remove button took its row away: the
 * button now in that place, else the last row's, else the first button of
 * the card; never lost to the page's start.
 */
function useFocusAfterRemoval(sources: readonly string[]) {
  const card = useRef<HTMLElement>(null);
  const removedAt = useRef<number | null>(null);
  useLayoutEffect(() => {
    const at = removedAt.current;
    removedAt.current = null;
    const root = card.current;
    if (at === null || !root) return;
    const buttons = root.querySelectorAll<HTMLButtonElement>('.source-remove');
    const next = buttons[Math.min(at, buttons.length - 1)] ?? root.querySelector<HTMLButtonElement>('button');
    next?.focus({ preventScroll: true });
  }, [sources]);
  return { card, removing: (index: number) => (removedAt.current = index) };
}

export const SourcesCard = pure(function SourcesCard({
  sources,
  running,
  onAddFiles,
  onAddFolder,
  onClear,
  onRemove,
  onScan,
  onDelete,
}: Props) {
  const empty = sources.length === 0;
  const { card, removing } = useFocusAfterRemoval(sources);
  return (
    <article class="card reveal delay-2" ref={card}>
      <SectionHead title="Origenes" note={`${sources.length} seleccionados`} />
      <div class="actions-row">
        <button type="button" class="btn btn-muted" disabled={running} onClick={onAddFiles}>
          Agregar archivos
        </button>
        <button type="button" class="btn btn-muted" disabled={running} onClick={onAddFolder}>
          Agregar carpeta
        </button>
        <button type="button" class="btn btn-danger" disabled={running || empty} onClick={onClear}>
          Limpiar
        </button>
      </div>
      <div class={empty ? 'item-list empty' : 'item-list'}>
        {empty
          ? 'Todavia no hay origenes seleccionados.'
          : sources.map((path, index) => (
              <div class="list-item source-item" key={path}>
                <span class="item-dot" />
                <span class="source-path">{path}</span>
                <button
                  type="button"
                  class="source-remove"
                  aria-label={`Quitar ${path}`}
                  title="Quitar de la lista"
                  disabled={running}
                  onClick={() => {
                    removing(index);
                    onRemove(path);
                  }}
                >
                  {/* Drawn, not written: the row's text stays its path. */}
                  <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
                    <path d="M2 2l8 8M10 2l-8 8" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" />
                  </svg>
                </button>
              </div>
            ))}
      </div>
      <InPlaceActions running={running} onScan={onScan} onDelete={onDelete} />
    </article>
  );
});
