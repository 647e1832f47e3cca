import { pure } from './pure';
import type { OperationId } from '../types';
import { PathInput } from './PathInput';
import { SectionHead } from './SectionHead';

interface Props {
  destination: string;
  running: boolean;
  onBrowse: () => void;
  onType: (text: string) => void;
  onStart: (operation: OperationId) => void;
  verify: boolean;
  onVerify: (verify: boolean) => void;
  /** The last job ended with sources that failed: they may be tried again. */
  canRetry: boolean;
  onRetry: () => void;
}

const OPERATIONS: [OperationId, string, string][] = [
  ['copy', 'Copiar', 'btn btn-primary'],
  ['move', 'Mover', 'btn btn-accent'],
  ['extract', 'Descomprimir ZIP', 'btn btn-secondary'],
];

export const DestinationCard = pure(function DestinationCard({
  destination,
  running,
  onBrowse,
  onType,
  onStart,
  verify,
  onVerify,
  canRetry,
  onRetry,
}: Props) {
  return (
    <article class="card reveal delay-3">
      <SectionHead title="Destino y operacion" note="Dialog plugin + invoke" />
      <div class="input-stack">
        <label class="field-label" for="destination">
          Carpeta de destino
        </label>
        <div class="input-group">
          <PathInput
            id="destination"
            value={destination}
            placeholder="Selecciona o escribe una ruta de salida"
            onCommit={onType}
            locked={running}
          />
          <button type="button" class="btn btn-muted" disabled={running} onClick={onBrowse}>
            Examinar
          </button>
        </div>
      </div>
      <div class="operation-panel">
        {OPERATIONS.map(([id, label, classes]) => (
          <button type="button" key={id} class={classes} disabled={running} onClick={() => onStart(id)}>
            {label}
          </button>
        ))}
        {canRetry && (
          <button type="button" class="btn btn-muted retry-failed" disabled={running} onClick={onRetry}>
            Reintentar los fallidos
          </button>
        )}
      </div>
      <label class="verify-option">
        <input
          type="checkbox"
          checked={verify}
          disabled={running}
          onChange={(e) => onVerify((e.currentTarget as HTMLInputElement).checked)}
        />
        Verificar los datos copiados
      </label>
    </article>
  );
});
