import { pure } from './pure';
import { letterChips, lettersSummary } from '../logic/letters';
import type { DriveMapping } from '../types';
import { ElidedPath } from './ElidedPath';
import { PathInput } from './PathInput';
import { SectionHead } from './SectionHead';

interface Props {
  deepFolder: string;
  selectedLetter: string;
  availableLetters: readonly string[];
  mappings: readonly DriveMapping[];
  busy: boolean;
  onBrowse: () => void;
  onSelect: (letter: string) => void;
  onCreate: () => void;
  onRefresh: () => void;
  onOpen: (letter: string) => void;
  onRemove: (letter: string) => void;
}

export const ShortcutsCard = pure(function ShortcutsCard(props: Props) {
  const { deepFolder, selectedLetter, availableLetters, mappings, busy } = props;
  const noLetters = availableLetters.length === 0;
  const chips = letterChips(availableLetters);
  return (
    <section class="card reveal delay-4">
      <SectionHead title="Accesos cortos a carpetas" note={`${mappings.length} activos`} />
      <div class="shortcut-grid">
        <div class="input-stack">
          <label class="field-label" for="virtual-folder">
            Carpeta profunda
          </label>
          <div class="input-group">
            <PathInput id="virtual-folder" value={deepFolder} placeholder="Selecciona la carpeta que quieres abrir como unidad" />
            <button type="button" class="btn btn-muted" disabled={busy} onClick={props.onBrowse}>
              Examinar
            </button>
          </div>
        </div>
        <div class="drive-controls">
          <label class="field-label" for="drive-letter">
            Letra libre
          </label>
          <select
            id="drive-letter"
            class="select-input"
            value={selectedLetter}
            disabled={busy || noLetters}
            onChange={(e) => props.onSelect(e.currentTarget.value)}
          >
            {availableLetters.map((letter) => (
              <option key={letter} value={letter}>
                {letter}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div class="letter-strip" role="group" aria-label="Letras libres sugeridas">
        {chips.length === 0 ? (
          <span class="letter-empty">No hay letras libres disponibles.</span>
        ) : (
          chips.map((letter) => (
            <button
              type="button"
              key={letter}
              class={letter === selectedLetter ? 'letter-chip selected' : 'letter-chip'}
              aria-pressed={letter === selectedLetter}
              disabled={busy}
              onClick={() => props.onSelect(letter)}
            >
              {letter}
            </button>
          ))
        )}
      </div>
      <div class="operation-panel horizontal">
        <button type="button" class="btn btn-primary" disabled={busy || noLetters} onClick={props.onCreate}>
          Crear acceso y abrir
        </button>
        <button type="button" class="btn btn-muted" disabled={busy} onClick={props.onRefresh}>
          Actualizar letras
        </button>
      </div>
      <div class="drive-summary">
        <span>{lettersSummary(availableLetters)}</span>
        <span>Para abrir varias carpetas a la vez, repite la seleccion con otra letra libre.</span>
      </div>
      <div class={mappings.length === 0 ? 'item-list compact empty' : 'item-list compact'}>
        {mappings.length === 0
          ? 'No hay accesos cortos activos. Puedes crear Z:, Y:, X: y otras letras libres.'
          : mappings.map((mapping) => (
              <div class="list-item drive-item" key={mapping.letter}>
                <span class="drive-letter">{mapping.letter}</span>
                <ElidedPath path={mapping.target} />
                <button type="button" class="btn btn-muted btn-small" onClick={() => props.onOpen(mapping.letter)}>
                  Abrir
                </button>
                <button type="button" class="btn btn-danger btn-small" onClick={() => props.onRemove(mapping.letter)}>
                  Quitar
                </button>
              </div>
            ))}
      </div>
    </section>
  );
});
