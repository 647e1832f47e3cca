import { pure } from './pure';
import { formatDecimal } from '../logic/amounts';
import type { ScanResult } from '../types';
import { ElidedPath } from './ElidedPath';
import { SectionHead } from './SectionHead';

interface Props {
  scan: ScanResult;
  busy: boolean;
  onUse: (folder: string) => void;
}

const paths = (n: number) => (n === 1 ? '1 ruta' : `${formatDecimal(n)} rutas`);

/**
 * The last scan: how many paths are too long for Windows, the longest of
 * them, and the folder whose short access brings the most back within the
 * limit, one click from the short-access card.
 */
export const ScanReport = pure(function ScanReport({ scan, busy, onUse }: Props) {
  const { count, longest, suggested, covered } = scan;
  const longestPaths = scan.longest_paths ?? [];
  return (
    <section class="card reveal delay-4 scan-report" aria-label="Rutas largas">
      <SectionHead title="Rutas largas" note={`${paths(count)} demasiado largas`} />
      <p class="scan-summary">
        {count === 0
          ? `Ninguna ruta pasa del límite de Windows (la más larga: ${formatDecimal(longest)} caracteres).`
          : `${paths(count)} pasan del límite de Windows (la más larga: ${formatDecimal(longest)} caracteres).`}
      </p>
      {longestPaths.length > 0 && (
        <ol class="item-list compact long-paths">
          {longestPaths.map((p) => (
            <li class="list-item long-path" key={p.path}>
              <span class="long-path-length">{formatDecimal(p.length)}</span>
              <ElidedPath path={p.path} />
            </li>
          ))}
        </ol>
      )}
      {suggested !== null && (
        <div class="scan-suggestion">
          <span>
            Un acceso corto a esta carpeta deja dentro del límite {paths(covered)}:
          </span>
          <ElidedPath path={suggested} />
          <button type="button" class="btn btn-primary btn-small" disabled={busy} onClick={() => onUse(suggested)}>
            Usar como carpeta profunda
          </button>
        </div>
      )}
    </section>
  );
});
