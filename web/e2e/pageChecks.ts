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

/** Counts the terminal's line elements once a frame from now on; `mostLinesDrawn` tells the largest count. */
export function countDrawnLines(): void {
  const w = window as unknown as { __mostLines: number };
  w.__mostLines = 0;
  const tick = () => {
    w.__mostLines = Math.max(w.__mostLines, document.querySelectorAll('.log-terminal .log-line').length);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

export function mostLinesDrawn(): number {
  return (window as unknown as { __mostLines: number }).__mostLines;
}

/** The text of the first line at the top of the terminal's view; null over a folded block. */
export function lineAtViewTop(): string | null {
  const terminal = document.querySelector('.log-terminal')!;
  const view = terminal.getBoundingClientRect();
  // Below the padding, past any gap between two lines.
  for (let y = view.top + 20; y < view.top + 60; y += 3) {
    const hit = document.elementFromPoint(view.left + 40, y);
    if (hit?.classList.contains('log-line')) return hit.textContent;
  }
  return null;
}

/** How far below the top of the terminal's view the line with `text` begins; null if not drawn. */
export function lineOffset(text: string): number | null {
  const terminal = document.querySelector('.log-terminal')!;
  const line = [...terminal.querySelectorAll('.log-line')].find((l) => l.textContent === text);
  return line ? line.getBoundingClientRect().top - terminal.getBoundingClientRect().top : null;
}

/** The largest difference of one colour channel between two PNG images (base64), and how many pixels differ by more than 2 in 255. */
export async function imageDifference([a, b]: [string, string]): Promise<{ largest: number; pixels: number }> {
  const pixels = async (png: string) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    return context.getImageData(0, 0, image.width, image.height).data;
  };
  const [first, second] = await Promise.all([pixels(a), pixels(b)]);
  let largest = 0;
  let differing = 0;
  for (let i = 0; i < first.length; i += 4) {
    let here = 0;
    for (let c = 0; c < 3; c++) here = Math.max(here, Math.abs(first[i + c] - second[i + c]));
    largest = Math.max(largest, here);
    if (here > 2) differing++;
  }
  return { largest, pixels: differing };
}

/** A point inside the first line of an element's text, in the viewport (its box's middle may fall between two lines). */
export function firstLineOf(selector: string): { x: number; y: number } {
  const range = document.createRange();
  range.selectNodeContents(document.querySelector(selector)!);
  const first = range.getClientRects()[0];
  return { x: first.left + 20, y: first.top + first.height / 2 };
}

/**
 * How the first shortcut row shows its path: the lines the shown text takes,
 * what it shows, what a screen reader reads, and whether the letter and both
 * buttons lie whole inside the list's visible box. Also whether the deep
 * folder field shows its end.
 */
export function shortcutRowLook(): {
  lines: number;
  shown: string;
  title: string;
  spoken: string;
  controlsInView: boolean;
  fieldAtEnd: boolean;
} {
  const row = document.querySelector<HTMLElement>('.drive-item')!;
  const path = row.querySelector<HTMLElement>('.elided-path')!;
  const shown = path.querySelector<HTMLElement>('[aria-hidden="true"]')!;
  const list = row.closest<HTMLElement>('.item-list')!.getBoundingClientRect();
  const inside = (el: Element) => {
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.top >= list.top && box.bottom <= list.bottom && box.left >= list.left && box.right <= list.right;
  };
  const controls = [row.querySelector('.drive-letter')!, ...row.querySelectorAll('button')];
  const field = document.querySelector<HTMLInputElement>('#virtual-folder')!;
  return {
    lines: shown.getClientRects().length,
    shown: shown.textContent ?? '',
    title: path.title,
    spoken: path.querySelector('.visually-hidden')?.textContent ?? '',
    controlsInView: controls.length === 3 && controls.every(inside),
    fieldAtEnd: field.scrollLeft > 0 && field.scrollLeft + field.clientWidth >= field.scrollWidth - 1,
  };
}

/**
 * Records, every frame from now on, where the stop button sits in the
 * progress card while it is shown (page scrolling aside); `stopPlaces`
 * tells the distinct places seen and how many frames showed it.
 */
export function watchStopButton(): void {
  const w = window as unknown as { __stopPlaces: Set<string>; __stopFrames: number };
  w.__stopPlaces = new Set();
  w.__stopFrames = 0;
  const tick = () => {
    const stop = document.querySelector<HTMLElement>('.progress-stop');
    const card = stop?.closest('.card');
    if (stop && card && !stop.hidden) {
      const a = stop.getBoundingClientRect();
      const b = card.getBoundingClientRect();
      // Whole pixels: mid-scroll the engine may place it a hundredth off.
      const px = (v: number) => Math.round(v);
      w.__stopPlaces.add(`${px(a.left - b.left)},${px(a.top - b.top)},${px(a.width)}x${px(a.height)}`);
      w.__stopFrames += 1;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

export function stopPlaces(): { places: string[]; frames: number } {
  const w = window as unknown as { __stopPlaces: Set<string>; __stopFrames: number };
  return { places: [...w.__stopPlaces], frames: w.__stopFrames };
}

/** Where the stop button sits in its card now, and whether it is shown. */
export function stopPlace(): string {
  const stop = document.querySelector<HTMLElement>('.progress-stop')!;
  const a = stop.getBoundingClientRect();
  const b = stop.closest('.card')!.getBoundingClientRect();
  const px = (v: number) => Math.round(v);
  return `${px(a.left - b.left)},${px(a.top - b.top)},${px(a.width)}x${px(a.height)}${stop.hidden ? ' hidden' : ''}`;
}

/** Records every scroll of the page itself from now on; `pageScrolls` tells them. */
export function watchPageScrolls(): void {
  const w = window as unknown as { __pageScrolls: number[] };
  w.__pageScrolls = [];
  window.addEventListener('scroll', () => w.__pageScrolls.push(window.scrollY), { passive: true });
}

export function pageScrolls(): number[] {
  return (window as unknown as { __pageScrolls: number[] }).__pageScrolls;
}

/**
 * Where the page and its terminal are: the page's offset, how far the
 * terminal's view is from its end, its offset, whether its last line is drawn
 * wholly inside its view, and how many lines it holds.
 */
export function terminalView(): { pageY: number; fromEnd: number; top: number; lastShown: boolean; lines: number } {
  const terminal = document.querySelector<HTMLElement>('.log-terminal')!;
  const lines = terminal.querySelectorAll('.log-line');
  const last = lines[lines.length - 1]?.getBoundingClientRect();
  const view = terminal.getBoundingClientRect();
  return {
    pageY: window.scrollY,
    fromEnd: terminal.scrollHeight - terminal.clientHeight - terminal.scrollTop,
    top: terminal.scrollTop,
    lastShown: !!last && last.top >= view.top - 0.5 && last.bottom <= view.bottom + 0.5,
    lines: Number(terminal.dataset.lines),
  };
}
