import { hostName, WEBSITE } from '../logic/website';

export function Footer({ inert }: { inert: boolean }) {
  return (
    <footer class="app-footer" inert={inert}>
      Ondaria · gratuito ·
      <a href={WEBSITE} target="_blank" rel="noreferrer">
        {hostName(WEBSITE)} →
      </a>
    </footer>
  );
}
