import { describe, expect, it } from 'vitest';
import { farthestCorner, gradientLine } from '../src/components/backdropPicture';

describe('background geometry as CSS draws it', () => {
  // A CSS gradient line runs through the box's middle at its angle (0deg up,
  // clockwise), and ends where the corners' perpendiculars meet it.
  it.each([
    ['to bottom', 180, 200, 100, { x0: 100, y0: 0, x1: 100, y1: 100 }],
    ['to top', 0, 200, 100, { x0: 100, y0: 100, x1: 100, y1: 0 }],
    ['to right', 90, 200, 100, { x0: 0, y0: 50, x1: 200, y1: 50 }],
    ['corner to corner on a square', 135, 100, 100, { x0: 0, y0: 0, x1: 100, y1: 100 }],
    // 160deg: 1180·sin 160° + 860·|cos 160°| = 1211.71 long, so its start
    // lies 605.86 back from the middle, above the box's top.
    ['the page shade', 160, 1180, 860, { x0: 382.78, y0: -139.32, x1: 797.22, y1: 999.32 }],
  ])('%s', (_name, angle, w, h, line) => {
    const got = gradientLine(angle, w, h);
    for (const key of ['x0', 'y0', 'x1', 'y1'] as const) expect(got[key]).toBeCloseTo(line[key], 1);
  });

  it.each([
    [0, 0, 300, 400, 500],
    [300, 400, 300, 400, 500],
    [100, 100, 300, 400, 360.56],
  ])('a circle at (%d, %d) in %d × %d reaches the farthest corner, %d away', (x, y, w, h, radius) => {
    expect(farthestCorner(x, y, w, h)).toBeCloseTo(radius, 1);
  });
});
