import { formatPercent } from '../logic/percent';
import type { LogBook } from '../logic/logBook';
import type { ProgressPayload } from '../types';
import { LogTerminal } from './LogTerminal';
import { SectionHead } from './SectionHead';

interface Props {
  running: boolean;
  progress: ProgressPayload;
  log: LogBook;
}

export function ProgressCard({ running, progress, log }: Props) {
  return (
    <section class="card reveal delay-4">
      <SectionHead title="Progreso y terminal" note={running ? 'Procesando' : 'En espera'} />
      <div class="progress-header">
        <span>{progress.text}</span>
        <strong>{formatPercent(progress.percent)}%</strong>
      </div>
      <div class="progress-bar-bg">
        <div class="progress-bar-fill" style={{ width: `${progress.percent}%` }} />
      </div>
      <LogTerminal log={log} />
    </section>
  );
}
