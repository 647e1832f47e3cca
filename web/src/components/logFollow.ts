// Whether the terminal keeps its newest line in view. It does until the user
// scrolls it up, and again once they scroll back to its end. Only the
// terminal itself is ever scrolled: the page stays wherever the user put it.
//
// Told apart by position, not by input events: the wheel, the keys, the
// scroll bar and a touch all end in the same scroll. A scroll that leaves the
// view above where it was last placed is the user's; growth below the view
// scrolls nothing, so it cannot be mistaken for one.

export interface ScrollBox {
  scrollTop: number;
  readonly scrollHeight: number;
  readonly clientHeight: number;
}

// How close to the end counts as at the end: engines place a scrolled box
// a fraction of a pixel off.
const AT_END_PX = 2;

export class LogFollow {
  private following = true;
  /** Where the view was last put, by this or by the terminal's own shifts. */
  private placedAt = 0;

  constructor(private readonly box: ScrollBox) {}

  isFollowing(): boolean {
    return this.following;
  }

  /** After lines came or the terminal changed size: to the end, while following. */
  follow() {
    if (!this.following) return;
    this.box.scrollTop = this.box.scrollHeight;
    this.placedAt = this.box.scrollTop;
  }

  /** The view was moved on purpose (to keep what is in view in place); it is not the user's. */
  moved() {
    this.placedAt = this.box.scrollTop;
  }

  /** Any scroll of the terminal, whoever made it. */
  onScroll() {
    const { scrollTop, scrollHeight, clientHeight } = this.box;
    if (scrollHeight - clientHeight - scrollTop <= AT_END_PX) this.following = true;
    else if (scrollTop < this.placedAt - 1) this.following = false;
    this.placedAt = scrollTop;
  }
}
