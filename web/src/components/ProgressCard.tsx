import { useRef, useState } from 'preact/hooks';
import { failureLines, noFailureLines } from '../logic/logFilter';
import { runningLine } from '../logic/jobLines';
import { formatPercent } from '../logic/percent';
import type { LogBook } from '../logic/logBook';
import { jobFigures, type JobState } from '../state/appState';
import type { ProgressPayload } from '../types';
import { LogTerminal } from './LogTerminal';
import { SectionHead } from './SectionHead';
import { SplitShadow } from './SplitShadow';

interface Props {
  running: boolean;
  progress: ProgressPayload;
  log: LogBook;
  job: JobState | null;
  stopping: boolean;
  /** The job is paused: its figures stand still and the bar says so. */
  paused: boolean;
  /** How the last job ended when it failed; the card says so until the next one. */
  failedNote: string | null;
  logQuiet: boolean;
  announcement: { text: string; seq: number } | null;
  /** Events are streaming in (the log then only grows at its end). */
  streaming: boolean;
  onStop: () => void;
  onPause: () => void;
  onResume: () => void;
  onSaveLog: () => void;
}

/** The failure lines of the log, kept up as it grows; looked at only while asked for. */
function useFailureLines(log: LogBook, wanted: boolean): LogBook {
  const kept = useRef(noFailureLines);
  if (wanted) kept.current = failureLines(kept.current, log);
  return kept.current.book;
}

/**
 * Whether the row under the bar is there: while a job runs and, emptied,
 * after its end until the stream goes quiet. Taken away with the job's last
 * lines, the terminal under it would move and the whole view be redrawn in
 * the frame showing the verdict. Events streaming in with no job shown bring
 * no row.
 */
function useFooterShown(running: boolean, streaming: boolean): boolean {
  const kept = useRef(false);
  if (running) kept.current = true;
  else if (!streaming) kept.current = false;
  return kept.current;
}

export const PAUSED_TEXT = 'En pausa';

export function ProgressCard({
  running,
  progress,
  log,
  job,
  stopping,
  paused,
  failedNote,
  logQuiet,
  announcement,
  streaming,
  onStop,
  onPause,
  onResume,
  onSaveLog,
}: Props) {
  const footerShown = useFooterShown(running, streaming);
  const [onlyErrors, setOnlyErrors] = useState(false);
  const failures = useFailureLines(log, onlyErrors);
  const figures = running ? jobFigures(progress, job) : null;
  const line = figures && runningLine(figures);
  return (
    <section class="card reveal delay-4" data-split-shadow>
      <SplitShadow />
      <SectionHead
        title="Progreso y terminal"
        note={running ? 'Procesando' : (failedNote ?? 'En espera')}
        action={
          // In the head, at its end: nothing that comes and goes during a
          // job can move it. Pausar comes first, so Detener stays where it always was.
          <>
            <button
              type="button"
              class="btn btn-secondary btn-small progress-pause"
              hidden={!running}
              disabled={stopping || !running}
              aria-pressed={paused}
              onClick={paused ? onResume : onPause}
            >
              {/* Both labels share one cell, so the button is as wide with either. */}
              <span class="stop-labels">
                <span data-off={paused ? '' : undefined}>Pausar</span>
                <span data-off={paused ? undefined : ''}>Reanudar</span>
              </span>
            </button>
          <button
            type="button"
            class="btn btn-secondary btn-small progress-stop"
            hidden={!running}
            disabled={stopping || !running}
            onClick={onStop}
          >
            {/* Both labels share one cell, so the button is as wide with either. */}
            <span class="stop-labels">
              <span data-off={stopping ? '' : undefined}>Detener</span>
              <span data-off={stopping ? undefined : ''}>Deteniendo…</span>
            </span>
          </button>
          </>
        }
      />
      <div class="progress-header">
        <span>{running && paused ? PAUSED_TEXT : progress.text}</span>
        <strong>{formatPercent(progress.percent)}%</strong>
      </div>
      <div
        class="progress-bar-bg"
        role="progressbar"
        aria-label="Progreso"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={progress.percent}
        aria-valuetext={`${formatPercent(progress.percent)}%`}
      >
        <div class="progress-bar-fill" style={{ width: `${progress.percent}%` }} />
      </div>
      {footerShown && (
        <div class="progress-footer" data-ended={running ? undefined : ''} aria-hidden={running ? undefined : 'true'}>
          {running && <span class="progress-figures">{line}</span>}
        </div>
      )}
      <div class="log-tools">
        <label class="log-filter">
          <input type="checkbox" checked={onlyErrors} onChange={(e) => setOnlyErrors(e.currentTarget.checked)} />
          Solo errores
        </label>
        <button type="button" class="btn btn-secondary btn-small log-save" onClick={onSaveLog}>
          Guardar registro
        </button>
      </div>
      {/* A terminal of its own for the filtered lines: the whole log's stays as it was to come back to. */}
      {onlyErrors ? (
        <LogTerminal key="errors" log={failures} quiet={logQuiet} streaming={streaming} />
      ) : (
        <LogTerminal key="all" log={log} quiet={logQuiet} streaming={streaming} />
      )}
      {/* Told once when a job ends, in place of the lines the terminal keeps quiet. */}
      <div class="visually-hidden" role="status">
        {announcement && <span key={announcement.seq}>{announcement.text}</span>}
      </div>
    </section>
  );
}
