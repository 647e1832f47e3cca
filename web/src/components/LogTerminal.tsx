import { Component, createRef } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { logLineClass } from '../logic/logClass';
import type { LogBook } from '../logic/logBook';

// One block of the log, drawn by hand rather than diffed: lines only ever
// come at the end of the last block, so each one is written to the page once
// and never compared again, and a line keeps no virtual node alive (a big job
// leaves a hundred thousand of them). New lines go in as one piece of markup,
// which the browser builds without a script object per element; the line's
// text is escaped, so whatever a file name holds stays text.
const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
const escapeText = (text: string) => text.replace(/[&<>]/g, (c) => ESCAPES[c]);

class LogBlock extends Component<{ lines: readonly string[] }> {
  private readonly box = createRef<HTMLDivElement>();
  private drawn: readonly string[] = [];

  componentDidMount() {
    this.draw(this.props.lines);
  }

  shouldComponentUpdate(next: { lines: readonly string[] }) {
    if (next.lines !== this.drawn) this.draw(next.lines);
    return false;
  }

  private draw(lines: readonly string[]) {
    const box = this.box.current;
    if (!box) return;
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
    return <div class="log-block" ref={this.box} />;
  }
}

export function LogTerminal({ log, quiet }: { log: LogBook; quiet: boolean }) {
  const end = useRef<HTMLDivElement>(null);

  // Follow the newest line after the first paint and after every change.
  useEffect(() => {
    end.current?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }, [log]);

  return (
    <div class="log-terminal" role="log" aria-label="Terminal" aria-live={quiet ? 'off' : 'polite'} tabIndex={0}>
      {log.blocks.map((lines, i) => (
        <LogBlock key={i} lines={lines} />
      ))}
      <div ref={end} />
    </div>
  );
}
