import type { Ref } from 'preact';

export function Hero({ onAbout, aboutButton }: { onAbout: () => void; aboutButton: Ref<HTMLButtonElement> }) {
  return (
    <header class="hero card reveal">
      <div>
        <p class="eyebrow">ondaria</p>
        <h1>Atajos para esas carpetas que Windows no quiere abrir</h1>
        <p class="hero-copy">
          Convierte una carpeta profunda en una unidad de tu equipo (Z:, Y:, X:…) y trabaja con ella como si fuera
          una raíz. Copia, mueve y descomprime sin que Windows te avise de que la ruta es demasiado larga.
        </p>
      </div>
      <div class="badge-grid">
        <button type="button" class="pill pill--link" ref={aboutButton} onClick={onAbout}>
          Acerca de
        </button>
      </div>
    </header>
  );
}
