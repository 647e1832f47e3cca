// Checks that run inside the page, the same in both engines (Playwright's
// evaluate and WebDriver's execute take the function's own text, so each
// must stand alone).

/** Whatever reaches past the window's width: the page itself, or a control, figure or card. */
export function overflowingParts(): string[] {
  const width = document.documentElement.clientWidth;
  const found: string[] = [];
  const pageWidth = document.documentElement.scrollWidth;
  if (pageWidth > width) found.push(`page ${pageWidth} > ${width}`);
  for (const el of document.querySelectorAll<HTMLElement>('button, input, select, .card, .progress-header > *, h1, h2')) {
    const box = el.getBoundingClientRect();
    if (box.width > 0 && (box.right > width + 0.5 || box.left < -0.5))
      found.push(`${el.tagName.toLowerCase()}.${el.className} ${Math.round(box.left)}..${Math.round(box.right)}`);
  }
  return found;
}

/** Whether a control outside the about dialog can be focused or reached while it is open. */
export function backgroundInert(): boolean {
  const main = document.querySelector<HTMLElement>('main.app-container');
  const footer = document.querySelector<HTMLElement>('footer.app-footer');
  if (!main?.inert || !footer?.inert) return false;
  const about = [...main.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Acerca de');
  about?.focus();
  return document.activeElement !== about;
}

/** The point in the middle of an element's box, in the viewport. */
export function centreOf(selector: string): { x: number; y: number } {
  const box = document.querySelector(selector)!.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
}
