import { Component, createRef } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { logLineClass } from '../logic/logClass';
import { BLOCK_SIZE, type LogBook } from '../logic/logBook';
import { logText, type LogPoint } from '../logic/logSelection';

// One block of the log, drawn by hand rather than diffed: lines only ever
// come at the end of the last block, so each one is written to the page once
// and never compared again, and a line keeps no virtual node alive (a big job
// leaves a hundred thousand of them). New lines go in as one piece of markup,
// which the browser builds without a script object per element; the line's
// text is escaped, so whatever a file name holds stays text.
//
// A block far from the terminal's view keeps only its height: its lines stay
// strings in the log, and an element per line (about 2.5 KB each in WebKit)
// exists only for the blocks near view.
const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
const escapeText = (text: string) => text.replace(/[&<>]/g, (c) => ESCAPES[c]);

interface BlockProps {
  lines: readonly string[];
  index: number;
  nearby: Nearby;
}

class LogBlock extends Component<BlockProps> {
  private readonly box = createRef<HTMLDivElement>();
  private drawn: readonly string[] = [];
  private lines: readonly string[] = [];
  private folded = false;

  componentDidMount() {
    this.lines = this.props.lines;
    this.draw();
    if (this.box.current) this.props.nearby.watch(this.box.current, this);
  }

  componentWillUnmount() {
    if (this.box.current) this.props.nearby.unwatch(this.box.current);
  }

  shouldComponentUpdate(next: BlockProps) {
    this.lines = next.lines;
    if (!this.folded) this.draw();
    return false;
  }

  /** Keeps the block's height and lets its lines go. */
  fold() {
    const box = this.box.current;
    if (this.folded || !box) return;
    box.style.height = `${box.getBoundingClientRect().height}px`;
    box.textContent = '';
    box.dataset.folded = '';
    this.drawn = [];
    this.folded = true;
  }

  unfold() {
    const box = this.box.current;
    if (!this.folded || !box) return;
    box.style.height = '';
    delete box.dataset.folded;
    this.folded = false;
    this.draw();
  }

  private draw() {
    const box = this.box.current;
    if (!box) return;
    const lines = this.lines;
    // A block that is not the one drawn plus lines after it is drawn anew.
    let from = this.drawn.length;
    if (lines.length < from || (from > 0 && lines[from - 1] !== this.drawn[from - 1])) {
      box.textContent = '';
      from = 0;
    }
    let html = '';
    for (let i = from; i < lines.length; i++) html += `<div class="${logLineClass(lines[i])}">${escapeText(lines[i])}</div>`;
    box.insertAdjacentHTML('beforeend', html);
    this.drawn = lines;
  }

  render() {
    return <div class="log-block" data-block={this.props.index} ref={this.box} />;
  }
}

/**
 * Folds the blocks that leave the terminal's neighbourhood and unfolds those
 * that come back. Folding waits while lines stream in: each fold measures its
 * block, a layout forced in the middle of a frame, and with the view
 * following the newest line blocks leave it all the time (measured in
 * Chromium: a quarter of the frames drew lines, the last one 1.8 s late).
 */
class Nearby {
  private readonly blocks = new Map<Element, LogBlock>();
  private observer: IntersectionObserver | null = null;
  private folding = true;

  /** At rest, fold what is out of the neighbourhood now; while streaming, only unfold. */
  setFolding(on: boolean) {
    if (on === this.folding) return;
    this.folding = on;
    // Observing anew reports every block once, where it is now.
    if (on) this.blocks.forEach((_, box) => (this.observer?.unobserve(box), this.observer?.observe(box)));
  }

  start(terminal: HTMLElement) {
    this.observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const block = this.blocks.get(entry.target);
          if (entry.isIntersecting) block?.unfold();
          else if (this.folding) block?.fold();
        }
      },
      // Several views above and below: a block is drawn well before it scrolls in.
      { root: terminal, rootMargin: '1500px 0px' },
    );
    this.blocks.forEach((_, box) => this.observer?.observe(box));
  }

  stop() {
    this.observer?.disconnect();
    this.observer = null;
  }

  watch(box: Element, block: LogBlock) {
    this.blocks.set(box, block);
    this.observer?.observe(box);
  }

  unwatch(box: Element) {
    this.blocks.delete(box);
    this.observer?.unobserve(box);
  }
}

// Where a point of a selection falls in the log; null outside the lines.
function logPoint(terminal: HTMLElement, node: Node, offset: number): LogPoint | null {
  if (node === terminal) return { line: offset * BLOCK_SIZE, offset: 0 };
  const element = node instanceof Element ? node : node.parentElement;
  const block = element?.closest<HTMLElement>('.log-block');
  if (!block || !terminal.contains(block)) return null;
  const first = Number(block.dataset.block) * BLOCK_SIZE;
  if (node === block) return { line: first + offset, offset: 0 };
  const line = element!.closest('.log-line');
  if (!line) return null;
  const index = Array.prototype.indexOf.call(block.children, line);
  return { line: first + index, offset: node === line ? 0 : offset };
}

/**
 * The text to copy when a selection spans folded blocks: the lines come from
 * the log itself, whatever is drawn; null leaves the copy to the browser.
 */
function copiedText(terminal: HTMLElement, book: LogBook, range: Range): string | null {
  const folded = terminal.querySelectorAll('.log-block[data-folded]');
  if (![...folded].some((block) => range.intersectsNode(block))) return null;
  const around = document.createRange();
  around.selectNodeContents(terminal);
  const startsBefore = range.compareBoundaryPoints(Range.START_TO_START, around) < 0;
  const endsAfter = range.compareBoundaryPoints(Range.END_TO_END, around) > 0;
  const from = startsBefore ? { line: 0, offset: 0 } : logPoint(terminal, range.startContainer, range.startOffset);
  const to = endsAfter ? { line: book.length, offset: 0 } : logPoint(terminal, range.endContainer, range.endOffset);
  if (!from) return null;
  let text = logText(book, from, to ?? { line: book.length, offset: 0 });
  if (startsBefore) {
    const before = range.cloneRange();
    before.setEndBefore(terminal);
    text = [before.toString(), text].filter(Boolean).join('\n');
  }
  if (endsAfter) {
    const after = range.cloneRange();
    after.setStartAfter(terminal);
    text = [text, after.toString()].filter(Boolean).join('\n');
  }
  return text;
}

export function LogTerminal({ log, quiet, streaming }: { log: LogBook; quiet: boolean; streaming: boolean }) {
  const terminal = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const nearby = useRef(new Nearby()).current;
  useEffect(() => nearby.setFolding(!streaming), [nearby, streaming]);
  const book = useRef(log);
  book.current = log;

  useEffect(() => {
    const box = terminal.current;
    if (!box) return;
    nearby.start(box);
    const onCopy = (e: ClipboardEvent) => {
      const selection = getSelection();
      if (!selection || selection.rangeCount === 0 || selection.isCollapsed || !e.clipboardData) return;
      const text = copiedText(box, book.current, selection.getRangeAt(0));
      if (text === null) return;
      e.clipboardData.setData('text/plain', text);
      e.preventDefault();
    };
    document.addEventListener('copy', onCopy);
    return () => {
      nearby.stop();
      document.removeEventListener('copy', onCopy);
    };
  }, [nearby]);

  // Follow the newest line after the first paint and after every change.
  useEffect(() => {
    end.current?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }, [log]);

  return (
    <div
      class="log-terminal"
      ref={terminal}
      role="log"
      aria-label="Terminal"
      aria-live={quiet ? 'off' : 'polite'}
      data-lines={log.length}
      tabIndex={0}
    >
      {log.blocks.map((lines, i) => (
        <LogBlock key={i} index={i} lines={lines} nearby={nearby} />
      ))}
      <div ref={end} />
    </div>
  );
}
