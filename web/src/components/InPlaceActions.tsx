import { pure } from './pure';

interface Props {
  running: boolean;
  onScan: () => void;
  onDelete: () => void;
}

/**
 * What acts on the sources where they are, with no destination: a scan for
 * paths too long for Windows, and the deletion, set apart from "Limpiar"
 * (which only empties the list) and drawn as the danger it is.
 */
export const InPlaceActions = pure(function InPlaceActions({ running, onScan, onDelete }: Props) {
  return (
    <div class="in-place-actions" role="group" aria-label="Acciones sobre los origenes">
      <button type="button" class="btn btn-muted" disabled={running} onClick={onScan}>
        Analizar rutas largas
      </button>
      <button type="button" class="btn btn-destroy" disabled={running} onClick={onDelete}>
        Eliminar definitivamente
      </button>
      <p class="in-place-note">Eliminar no pasa por la papelera: lo eliminado no se puede recuperar.</p>
    </div>
  );
});
