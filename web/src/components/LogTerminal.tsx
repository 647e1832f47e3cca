import { Component } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { logLineClass } from '../logic/logClass';
import type { LogBook } from '../logic/logBook';

// A full block never changes, so once drawn it is never compared again.
class LogBlock extends Component<{ lines: readonly string[] }> {
  shouldComponentUpdate(next: { lines: readonly string[] }) {
    return next.lines !== this.props.lines;
  }

  render() {
    return (
      <div class="log-block">
        {this.props.lines.map((line, i) => (
          <div class={logLineClass(line)} key={i}>
            {line}
          </div>
        ))}
      </div>
    );
  }
}

export function LogTerminal({ log }: { log: LogBook }) {
  const end = useRef<HTMLDivElement>(null);

  // Follow the newest line after the first paint and after every change.
  useEffect(() => {
    end.current?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }, [log]);

  return (
    <div class="log-terminal">
      {log.blocks.map((lines, i) => (
        <LogBlock key={i} lines={lines} />
      ))}
      <div ref={end} />
    </div>
  );
}
