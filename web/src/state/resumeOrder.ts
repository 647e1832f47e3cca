// A page that opens while a job runs, or whose event stream opens again after
// a gap, asks the back end for the job's state and holds the events its
// stream brings meanwhile. The state is exact as of one event number: events
// it holds are dropped, the others are applied around it in stream order, and
// of the state itself only what the page has not shown is applied.
import type { OperationState } from '../types';
import type { OperationEvent } from './appState';

export interface HeldEvent {
  event: OperationEvent;
  /** Its number on the stream; null where the back end sent none. */
  id: number | null;
}

export interface ResumeOrder {
  /** Applied before the state: events of the stream that come before the job's first. */
  before: HeldEvent[];
  /** The state to apply, trimmed to what the page has not shown; null when there is nothing to show of it. */
  resume: OperationState | null;
  /** Applied after it. */
  after: HeldEvent[];
}

/**
 * The state matters when its job runs, or when the page shows a job running
 * and the state holds a finished event the page has not seen (it fell into a
 * gap in the stream). Otherwise every held event goes after it. When it
 * matters, events numbered below the job's first go before, those up to the
 * state's last are dropped (the state holds them), and the rest go after; an
 * event without a number cannot be in the state and goes after. Of the
 * state's lines, those numbered up to `lastShown` are left out.
 */
export function orderAroundState(
  held: readonly HeldEvent[],
  state: OperationState | null,
  lastShown: number,
  showsJob: boolean,
): ResumeOrder {
  const unseenEnd = !!state?.finished && (state.finished_event_id ?? Infinity) > lastShown;
  if (!state || !(state.running || (showsJob && unseenEnd))) {
    return { before: [], resume: null, after: [...held] };
  }
  const before: HeldEvent[] = [];
  const after: HeldEvent[] = [];
  for (const one of held) {
    if (one.id === null || one.id > state.last_event_id) after.push(one);
    else if (one.id < state.first_event_id) before.push(one);
  }
  return { before, resume: { ...unshownLines(state, lastShown), finished: unseenEnd ? state.finished : null }, after };
}

// The state's lines numbered after `lastShown`; all of them where the lines
// carry no numbers.
function unshownLines(state: OperationState, lastShown: number): OperationState {
  const ids = state.log_event_ids;
  if (!ids || ids.length !== state.log.length) return state;
  const from = ids.findIndex((id) => id > lastShown);
  if (from === 0) return state;
  const start = from < 0 ? ids.length : from;
  return { ...state, log: state.log.slice(start), log_event_ids: ids.slice(start) };
}
