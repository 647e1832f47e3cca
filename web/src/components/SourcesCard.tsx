import { pure } from './pure';
import { SectionHead } from './SectionHead';

interface Props {
  sources: readonly string[];
  running: boolean;
  onAddFiles: () => void;
  onAddFolder: () => void;
  onClear: () => void;
}

export const SourcesCard = pure(function SourcesCard({ sources, running, onAddFiles, onAddFolder, onClear }: Props) {
  const empty = sources.length === 0;
  return (
    <article class="card reveal delay-2">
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
          : sources.map((path) => (
              <div class="list-item" key={path}>
                <span class="item-dot" />
                <span>{path}</span>
              </div>
            ))}
      </div>
    </article>
  );
});
