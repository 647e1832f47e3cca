import { useLayoutEffect, useRef } from 'preact/hooks';
import { elideMiddle } from '../logic/elide';

interface Props {
  path: string;
  /** Lines the path may take before its middle gives way. */
  lines?: number;
}

// An inline box has one client rect per line it spans.
const fits = (shown: HTMLElement, lines: number) => shown.getClientRects().length <= lines;

/**
 * A path on at most a few lines, the middle cut out where it is longer, so
 * that a deep folder cannot push the controls beside it out of view. Its
 * end (the folder that matters) is always shown; the whole path is in the
 * tooltip and is what a screen reader reads. How much fits depends on the
 * width at hand, so it is measured, and measured again when the width changes.
 */
export function ElidedPath({ path, lines = 2 }: Props) {
  const shownRef = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const shown = shownRef.current;
    const box = shown?.parentElement;
    if (!shown || !box) return;
    const chars = Array.from(path).length;
    const fit = () => {
      shown.textContent = path;
      if (fits(shown, lines)) return;
      // The most characters that still fit, found by halving.
      let low = 1;
      let high = chars - 1;
      while (low < high) {
        const mid = Math.ceil((low + high) / 2);
        shown.textContent = elideMiddle(path, mid);
        if (fits(shown, lines)) low = mid;
        else high = mid - 1;
      }
      shown.textContent = elideMiddle(path, low);
    };
    fit();
    // Only a change of width can change what fits; the text's own height
    // changes as it is fitted and must not start another round.
    let width = box.clientWidth;
    const observer = new ResizeObserver(() => {
      if (box.clientWidth === width) return;
      width = box.clientWidth;
      fit();
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [path, lines]);
  return (
    <span class="elided-path" title={path}>
      <span ref={shownRef} aria-hidden="true" />
      <span class="visually-hidden">{path}</span>
    </span>
  );
}
