// The page stays what it is. A file or text dropped on it would make the
// engine navigate to that file, and the page (with its event stream) would be
// gone; the engine's zoom gestures would scale a layout made for one size.

export interface KeyLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

// Ctrl (Cmd on a Mac) with +, -, 0, = or the keypad's own +, - and 0, with or
// without Shift: the keys engines zoom with. The keys in the places of =, -
// and 0 count whatever the layout writes on them (on a French keyboard the 0
// key is "à"). The keypad's 0 counts by what it types: with Num Lock off it is
// Insert, and Ctrl + Insert copies.
const ZOOM_KEYS = new Set(['+', '-', '=', '_', '0']);
const ZOOM_CODES = new Set(['NumpadAdd', 'NumpadSubtract', 'Equal', 'Minus', 'Digit0']);

export function isZoomKey(event: KeyLike): boolean {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return false;
  return ZOOM_KEYS.has(event.key) || ZOOM_CODES.has(event.code);
}

export function keepPageInPlace(target: Window = window): void {
  const doc = target.document;
  // Everywhere on the page a drop is refused, and the pointer says so.
  doc.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  });
  doc.addEventListener('drop', (event) => event.preventDefault());
  target.addEventListener(
    'keydown',
    (event) => {
      if (isZoomKey(event)) event.preventDefault();
    },
    { capture: true },
  );
  // Ctrl + wheel, and a touchpad's pinch, which engines deliver as one.
  target.addEventListener(
    'wheel',
    (event) => {
      if (event.ctrlKey) event.preventDefault();
    },
    { capture: true, passive: false },
  );
  // WebKit's own pinch events.
  for (const type of ['gesturestart', 'gesturechange', 'gestureend']) {
    doc.addEventListener(type, (event) => event.preventDefault(), { passive: false });
  }
}
