// A page that opens while a job runs asks the back end for the job's state
// and holds the events its stream brings meanwhile. The state is exact as of
// one event number: events it holds are dropped, the others are applied
// around it in stream order.
import type { OperationState } from '../types';
import type { OperationEvent } from './appState';

export interface HeldEvent {
  event: OperationEvent;
  /** Its number on the stream; null where the back end sent none. */
  id: number | null;
}

export interface ResumeOrder {
  /** Applied before the state: events of the stream that come before the job's first. */
  before: OperationEvent[];
  /** Applied after it. */
  after: OperationEvent[];
}

/**
 * With no job running (or no state at all) the page shows nothing of the
 * state, so every held event goes after it. Otherwise events numbered below
 * the job's first go before, those up to the state's last are dropped (the
 * state holds them), and the rest go after; an event without a number cannot
 * be in the state and goes after.
 */
export function orderAroundState(held: readonly HeldEvent[], state: OperationState | null): ResumeOrder {
  if (!state?.running) return { before: [], after: held.map(({ event }) => event) };
  const before: OperationEvent[] = [];
  const after: OperationEvent[] = [];
  for (const { event, id } of held) {
    if (id === null || id > state.last_event_id) after.push(event);
    else if (id < state.first_event_id) before.push(event);
  }
  return { before, after };
}
