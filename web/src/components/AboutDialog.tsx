import { useEffect, useRef } from 'preact/hooks';
import { trappedTabTarget } from '../logic/focusTrap';
import { hostName } from '../logic/website';
import type { AboutInfo } from '../types';

interface Props {
  info: AboutInfo | null;
  onLoad: () => void;
  onClose: () => void;
}

const FOCUSABLE = 'a[href], button:not(:disabled)';

export function AboutDialog({ info, onLoad, onClose }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  // Whether the press that ends in a click began on the backdrop itself: a
  // text selection started in the panel and let go outside it closes nothing.
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    if (!info) onLoad();
  }, [info, onLoad]);

  // Read through a ref: focus moves into the dialog when it opens, not again
  // whenever the page renders with a new callback (that would drop a selection).
  const closeDialog = useRef(onClose);
  closeDialog.current = onClose;

  const shown = info !== null;
  useEffect(() => {
    if (!shown) return;
    const onClose = () => closeDialog.current();
    close.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onClose();
      } else if (e.key === 'Tab' && panel.current) {
        const controls = [...panel.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
        const target = trappedTabTarget(controls.length, controls.indexOf(document.activeElement as HTMLElement), e.shiftKey);
        e.preventDefault();
        if (target !== null) controls[target].focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [shown]);

  // Nothing at all until the record is here: no backdrop, no placeholder.
  if (!info) return null;

  return (
    <div
      class="about-backdrop"
      onMouseDown={(e) => (pressedOnBackdrop.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (pressedOnBackdrop.current && e.target === e.currentTarget) onClose();
        pressedOnBackdrop.current = false;
      }}
    >
      <div
        class="about-modal"
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby="about-title"
        tabIndex={-1}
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
          <button type="button" class="pill" ref={close} onClick={onClose}>
            Cerrar
          </button>
        </div>
      </div>
    </div>
  );
}
