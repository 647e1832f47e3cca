// Which blocks of the terminal have elements for their lines, and how tall
// the others are.
//
// Laying out and painting a line costs the same whether anyone sees it or not
// (measured in WebKitGTK without a GPU: some 75 µs a line, so a frame that
// took in 1,000 lines of a big job took 150 ms). So a block's lines become
// elements only while the block is near the terminal's view or at the newest
// end of the log; every other block is an empty box with the height its
// lines would take. While lines stream in, "near" means in view: the view
// follows the newest line, and what it passes is folded again at once. At
// rest it means within a few views, so scrolling finds lines already drawn.
//
// No block's height is read from the page: a forced layout in the middle of a
// frame is what made an earlier version of this late. Drawn blocks report
// their height after each layout (a resize observer); a block never drawn is
// given its line count times the height of a line seen so far.

export interface FoldableBlock {
  /** Number of lines the block holds now. */
  lineCount(): number;
  /** Draws the block's lines (no-op when drawn). */
  unfold(): void;
  /** Lets the lines go, keeping `height` (no-op when folded). */
  fold(height: number): void;
  isFolded(): boolean;
  /** Whether the block must stay drawn, being at the newest end of the log. */
  isTail(): boolean;
}

/** Who keeps the terminal's view: told when this moved it, and when blocks took their sizes. */
export interface TerminalView {
  moved(): void;
  laidOut(): void;
}

interface Seen {
  block: FoldableBlock;
  /** Height and line count at the block's last layout while drawn. */
  height?: number;
  lines?: number;
  /** Height it had folded, when it was unfolded with its top above the view. */
  shiftFrom?: number;
}

// A block is drawn well before it scrolls in; past this, at rest, it folds.
const AT_REST_MARGIN_PX = 1500;
// Before any line has been seen: a line of the terminal's font plus its gap.
const FIRST_GUESS_LINE_PX = 24;
// The gap between two lines (the style sheet's): a block's last line has none.
const LINE_GAP_PX = 6;

export class LogNeighbourhood {
  private readonly seen = new Map<Element, Seen>();
  private terminal: HTMLElement | null = null;
  private inView: IntersectionObserver | null = null;
  private around: IntersectionObserver | null = null;
  private sizes: ResizeObserver | null = null;
  private streaming = false;
  private view: TerminalView = { moved: () => undefined, laidOut: () => undefined };
  /** Height a line takes, gap included, as last measured. */
  private linePx = FIRST_GUESS_LINE_PX;

  start(terminal: HTMLElement, view?: TerminalView) {
    this.terminal = terminal;
    if (view) this.view = view;
    this.inView = new IntersectionObserver((entries) => this.onInView(entries), { root: terminal });
    this.around = new IntersectionObserver((entries) => this.onAround(entries), {
      root: terminal,
      rootMargin: `${AT_REST_MARGIN_PX}px 0px`,
    });
    this.sizes = new ResizeObserver((entries) => this.onSizes(entries));
    this.seen.forEach((_, box) => this.observe(box));
  }

  stop() {
    for (const observer of [this.inView, this.around, this.sizes]) observer?.disconnect();
    this.inView = this.around = this.sizes = null;
    this.terminal = null;
  }

  /** Streaming: only what is in view stays drawn. At rest: the neighbourhood is drawn. */
  setStreaming(on: boolean) {
    if (on === this.streaming) return;
    this.streaming = on;
    this.seen.forEach((_, box) => this.reportAnew(box));
  }

  watch(box: Element, block: FoldableBlock) {
    this.seen.set(box, { block });
    this.observe(box);
  }

  unwatch(box: Element) {
    this.seen.delete(box);
    for (const observer of [this.inView, this.around, this.sizes]) observer?.unobserve(box);
  }

  /** The height a folded block is given: its last drawn height, plus a line's for each line since. */
  heightOf(box: Element): number {
    const seen = this.seen.get(box);
    const lines = seen?.block.lineCount() ?? 0;
    if (seen?.height !== undefined && seen.lines !== undefined && seen.lines <= lines) {
      return seen.height + (lines - seen.lines) * this.linePx;
    }
    return Math.max(0, lines * this.linePx - LINE_GAP_PX);
  }

  /**
   * A block is no longer at the newest end. While streaming it folds, and is
   * drawn again if it turns out to be in view; at rest it stays as it is
   * unless it is far from view. Observing it anew is what reports where it is.
   */
  leftTail(box: Element) {
    if (this.streaming) this.foldUnlessTail(box);
    this.reportAnew(box);
  }

  // Observing anew reports the block once, where it is now, to the observer
  // that decides in the current mode.
  private reportAnew(box: Element) {
    const observer = this.streaming ? this.inView : this.around;
    observer?.unobserve(box);
    observer?.observe(box);
  }

  private foldUnlessTail(box: Element) {
    const seen = this.seen.get(box);
    if (!seen || seen.block.isTail() || seen.block.isFolded()) return;
    seen.block.fold(this.heightOf(box));
  }

  private observe(box: Element) {
    for (const observer of [this.inView, this.around, this.sizes]) observer?.observe(box);
  }

  private onInView(entries: IntersectionObserverEntry[]) {
    const top = this.viewTop();
    for (const entry of entries) {
      if (entry.isIntersecting) this.unfold(entry, top);
      else if (this.streaming) this.foldUnlessTail(entry.target);
    }
  }

  private onAround(entries: IntersectionObserverEntry[]) {
    const top = this.viewTop();
    for (const entry of entries) {
      if (!entry.isIntersecting) this.foldUnlessTail(entry.target);
      else if (!this.streaming) this.unfold(entry, top);
    }
  }

  private unfold(entry: IntersectionObserverEntry, viewTop: number) {
    const seen = this.seen.get(entry.target);
    if (!seen?.block.isFolded()) return;
    // A block drawn with its top above the view would push what is in view
    // down by however much its lines differ from the guess: that difference
    // is scrolled away once its real height is known.
    if (entry.boundingClientRect.top < viewTop) {
      seen.shiftFrom = entry.boundingClientRect.height;
      // Same height drawn as folded: no size is reported, nothing to shift.
      afterNextLayout(() => (seen.shiftFrom = undefined));
    }
    seen.block.unfold();
  }

  private onSizes(entries: ResizeObserverEntry[]) {
    let shift = 0;
    for (const entry of entries) {
      const seen = this.seen.get(entry.target);
      if (!seen || seen.block.isFolded()) continue;
      const height = entry.contentRect.height;
      const lines = seen.block.lineCount();
      seen.height = height;
      seen.lines = lines;
      if (lines >= 10) this.linePx = (height + LINE_GAP_PX) / lines;
      if (seen.shiftFrom !== undefined) shift += height - seen.shiftFrom;
      seen.shiftFrom = undefined;
    }
    if (this.terminal && Math.abs(shift) >= 1) {
      this.terminal.scrollTop += shift;
      this.view.moved();
    }
    this.view.laidOut();
  }

  // Where the terminal's visible lines begin, in the page's coordinates. Read
  // right after a frame is drawn, so no layout is forced.
  private viewTop(): number {
    const terminal = this.terminal;
    return terminal ? terminal.getBoundingClientRect().top + terminal.clientTop : 0;
  }
}

// Runs `then` once the next frame's layout (and its size reports) are done.
function afterNextLayout(then: () => void) {
  requestAnimationFrame(() => requestAnimationFrame(then));
}
