import { hostName, WEBSITE } from '../logic/website';

export function Footer() {
  return (
    <footer class="app-footer">
      Ondaria · gratuito ·
      <a href={WEBSITE} target="_blank" rel="noreferrer">
        {hostName(WEBSITE)} →
      </a>
    </footer>
  );
}
