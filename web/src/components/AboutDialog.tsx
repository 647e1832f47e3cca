import { useEffect } from 'preact/hooks';
import { hostName } from '../logic/website';
import type { AboutInfo } from '../types';

interface Props {
  info: AboutInfo | null;
  onLoad: () => void;
  onClose: () => void;
}

export function AboutDialog({ info, onLoad, onClose }: Props) {
  useEffect(() => {
    if (!info) onLoad();
  }, [info, onLoad]);

  // Nothing at all until the record is here: no backdrop, no placeholder.
  if (!info) return null;

  return (
    <div class="about-backdrop" onClick={onClose}>
      <div
        class="about-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="about-title"
        onClick={(e) => e.stopPropagation()}
      >
        <p class="eyebrow">ondaria</p>
        <h2 class="about-title" id="about-title">
          Hecho para resolver, compartido para ayudar.
        </h2>
        <p class="about-sub">
          Ondaria nace de un problema real con el que peleo cada semana: Windows no quiere abrir carpetas profundas. Lo
          construí para mí; lo comparto porque a ti también puede pasarte.
        </p>
        <div class="about-meta">
          <span>
            <strong>Versión:</strong> {info.version}
          </span>
          <span>
            <strong>Licencia:</strong> {info.license}
          </span>
          <strong>{info.copyright}</strong>
        </div>
        <div class="about-cta">
          <a class="pill pill--primary" href={info.website} target="_blank" rel="noreferrer">
            Ver en {hostName(info.website)}
          </a>
          <button type="button" class="pill" onClick={onClose}>
            Cerrar
          </button>
        </div>
      </div>
    </div>
  );
}
