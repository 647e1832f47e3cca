import { Component, createRef } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { logLineClass } from '../logic/logClass';
import { BLOCK_SIZE, type LogBook } from '../logic/logBook';
import { logText, type LogPoint } from '../logic/logSelection';
import { LogFollow } from './logFollow';
import { LogNeighbourhood, type FoldableBlock } from './logNeighbourhood';

// One block of the log, drawn by hand rather than diffed: lines only ever
// come at the end of the last block, so each one is written to the page once
// and never compared again, and a line keeps no virtual node alive (a big job
// leaves a hundred thousand of them). New lines go in as one piece of markup,
// which the browser builds without a script object per element; the line's
// text is escaped, so whatever a file name holds stays text.
//
// Only blocks near the view or at the newest end have elements for their
// lines (see logNeighbourhood); the others keep only their height, their
// lines staying strings in the log.
const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
const escapeText = (text: string) => text.replace(/[&<>]/g, (c) => ESCAPES[c]);

interface BlockProps {
  lines: readonly string[];
  index: number;
  /** At the newest end of the log: always drawn, the view follows it. */
  tail: boolean;
  neighbourhood: LogNeighbourhood;
}

class LogBlock extends Component<BlockProps> implements FoldableBlock {
  private readonly box = createRef<HTMLDivElement>();
  private drawn: readonly string[] = [];
  private lines: readonly string[] = [];
  private tail = false;
  private folded = false;

  componentDidMount() {
    this.lines = this.props.lines;
    this.tail = this.props.tail;
    const box = this.box.current;
    if (!box) return;
    this.props.neighbourhood.watch(box, this);
    // Born folded unless at the end: the observers draw it if it is in view.
    if (this.tail) this.draw();
    else this.fold(this.props.neighbourhood.heightOf(box));
  }

  componentWillUnmount() {
    if (this.box.current) this.props.neighbourhood.unwatch(this.box.current);
  }

  shouldComponentUpdate(next: BlockProps) {
    const grew = next.lines !== this.lines;
    const leftTail = this.tail && !next.tail;
    this.lines = next.lines;
    this.tail = next.tail;
    const box = this.box.current;
    if (!box) return false;
    if (this.tail) this.unfold();
    else if (this.folded) {
      if (grew) box.style.height = `${this.props.neighbourhood.heightOf(box)}px`;
    } else if (leftTail) this.props.neighbourhood.leftTail(box);
    if (!this.folded) this.draw();
    return false;
  }

  lineCount() {
    return this.lines.length;
  }

  isFolded() {
    return this.folded;
  }

  isTail() {
    return this.tail;
  }

  fold(height: number) {
    const box = this.box.current;
    if (!box || this.folded) return;
    box.style.height = `${height}px`;
    box.textContent = '';
    box.dataset.folded = '';
    this.drawn = [];
    this.folded = true;
  }

  unfold() {
    const box = this.box.current;
    if (!box || !this.folded) return;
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
    if (html) box.insertAdjacentHTML('beforeend', html);
    this.drawn = lines;
  }

  render() {
    return <div class="log-block" data-block={this.props.index} ref={this.box} />;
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

// The last block, and the one before while the last is too short to fill the view.
const FILLS_VIEW_LINES = 30;
function isTail(log: LogBook, i: number): boolean {
  const last = log.blocks.length - 1;
  return i === last || (i === last - 1 && log.blocks[last].length < FILLS_VIEW_LINES);
}

export function LogTerminal({ log, quiet, streaming }: { log: LogBook; quiet: boolean; streaming: boolean }) {
  const terminal = useRef<HTMLDivElement>(null);
  const neighbourhood = useRef(new LogNeighbourhood()).current;
  useEffect(() => neighbourhood.setStreaming(streaming), [neighbourhood, streaming]);
  const book = useRef(log);
  book.current = log;

  useEffect(() => {
    const box = terminal.current;
    if (!box) return;
    // The view goes to the end once blocks have their sizes (a new block
    // takes its height after this component's own effects have run), before
    // the frame is drawn; only the terminal's own scroll moves: scrolling an
    // element into view would scroll the page too.
    const follower = new LogFollow(box);
    neighbourhood.start(box, { moved: () => follower.moved(), laidOut: () => follower.follow() });
    const onScroll = () => follower.onScroll();
    box.addEventListener('scroll', onScroll, { passive: true });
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
      neighbourhood.stop();
      box.removeEventListener('scroll', onScroll);
      document.removeEventListener('copy', onCopy);
    };
  }, [neighbourhood]);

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
        <LogBlock key={i} index={i} lines={lines} tail={isTail(log, i)} neighbourhood={neighbourhood} />
      ))}
    </div>
  );
}
