import { memo } from 'preact/compat';
import { useEffect, useRef } from 'preact/hooks';
import { logLineClass } from '../logic/logClass';
import type { LogBook } from '../logic/logBook';

// A full block never changes, so once drawn it is never compared again.
const LogBlock = memo(
  function LogBlock({ lines }: { lines: readonly string[] }) {
    return (
      <div class="log-block">
        {lines.map((line, i) => (
          <div class={logLineClass(line)} key={i}>
            {line}
          </div>
        ))}
      </div>
    );
  },
  (prev, next) => prev.lines === next.lines,
);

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
