import { useLayoutEffect, useRef } from 'preact/hooks';
import { paintBackdrop } from './backdropPicture';

const SHOWN = 'data-backdrop-picture';

// While `shown`, the page's background is this canvas, painted once at the
// page's size (again when that changes) and laid under everything; the body
// then paints one colour under it (see the style sheet). The body's own
// gradients come back as soon as it goes.
export function BackdropPicture({ shown }: { shown: boolean }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const element = canvas.current;
    const painter = element?.getContext('2d');
    if (!element || !painter) return;
    const root = document.documentElement;
    let painted = '';
    const paint = () => {
      const { width, height } = root.getBoundingClientRect();
      const scale = window.devicePixelRatio || 1;
      const size = `${width}x${height}@${scale}`;
      if (size === painted) return;
      painted = size;
      // Whole device pixels, reaching past a page whose size has a fraction:
      // a part-covered last row would let the colour under it show.
      element.width = Math.ceil(width * scale);
      element.height = Math.ceil(height * scale);
      element.style.width = `${element.width / scale}px`;
      element.style.height = `${element.height / scale}px`;
      paintBackdrop(painter, width, height, scale);
    };
    paint();
    root.setAttribute(SHOWN, '');
    // Called before the frame that shows the new size is drawn.
    const sizes = new ResizeObserver(paint);
    sizes.observe(root);
    return () => {
      sizes.disconnect();
      root.removeAttribute(SHOWN);
      // Gives the bitmap's memory back now rather than at the next collection.
      element.width = 0;
      element.height = 0;
    };
  }, [shown]);
  return shown ? <canvas ref={canvas} class="backdrop-picture" aria-hidden="true" /> : null;
}
