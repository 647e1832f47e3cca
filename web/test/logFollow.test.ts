import { describe, expect, it } from 'vitest';
import { LogFollow, type ScrollBox } from '../src/components/logFollow';

// A scrolling box as an engine keeps it: the offset clamped to what there is.
class Box implements ScrollBox {
  private top = 0;
  constructor(
    public scrollHeight: number,
    public clientHeight = 100,
  ) {}
  get scrollTop() {
    return this.top;
  }
  set scrollTop(value: number) {
    this.top = Math.max(0, Math.min(value, this.scrollHeight - this.clientHeight));
  }
}

function setUp(height = 100) {
  const box = new Box(height);
  const follow = new LogFollow(box);
  // Lines come: the box grows, and the terminal follows (its scroll reported later, as engines do).
  const grow = (px: number) => {
    box.scrollHeight += px;
    follow.follow();
  };
  const userScrollsTo = (top: number) => {
    box.scrollTop = top;
    follow.onScroll();
  };
  return { box, follow, grow, userScrollsTo };
}

describe('the terminal following its last line', () => {
  it('keeps the newest line in view while nobody scrolls', () => {
    const { box, follow, grow } = setUp();
    for (let i = 0; i < 5; i++) grow(24);
    expect(box.scrollTop).toBe(120);
    // The engine's scroll event for the last move comes after more lines were added.
    box.scrollHeight += 24;
    follow.onScroll();
    expect(follow.isFollowing()).toBe(true);
    grow(0);
    expect(box.scrollTop).toBe(144);
  });

  it('stays where the user scrolled up to, and follows again once they are back at the end', () => {
    const { box, follow, grow, userScrollsTo } = setUp();
    grow(500);
    userScrollsTo(200);
    expect(follow.isFollowing()).toBe(false);
    grow(24);
    grow(24);
    expect(box.scrollTop).toBe(200);
    // Down again, but not to the end: still reading.
    userScrollsTo(300);
    grow(24);
    expect(box.scrollTop).toBe(300);
    userScrollsTo(10_000);
    expect(follow.isFollowing()).toBe(true);
    grow(24);
    expect(box.scrollTop).toBe(box.scrollHeight - box.clientHeight);
  });

  it.each([
    ['a fraction of a pixel short of the end', 0.6, true],
    ['two pixels short', 2, true],
    ['a line short', 24, false],
  ])('a scroll that ends %s', (_, short, following) => {
    const { box, follow, grow, userScrollsTo } = setUp();
    grow(500);
    userScrollsTo(box.scrollHeight - box.clientHeight - short);
    expect(follow.isFollowing()).toBe(following);
  });

  it('does not take the terminal keeping its view in place for the user scrolling', () => {
    const { box, follow, grow } = setUp();
    grow(500);
    // A block above the view came out shorter than guessed: the view is moved up by as much.
    box.scrollHeight += 40;
    box.scrollTop -= 30;
    follow.moved();
    follow.onScroll();
    expect(follow.isFollowing()).toBe(true);
    grow(0);
    expect(box.scrollTop).toBe(box.scrollHeight - box.clientHeight);
  });
});
