import { describe, expect, it } from 'vitest';
import type { EventHandler } from '../src/bridge';
import type { OperationEvent } from '../src/state/appState';
import { startUp } from '../src/startup';

function harness(failOn?: string) {
  const steps: string[] = [];
  const handlers = new Map<string, EventHandler<unknown>>();
  const events: OperationEvent[] = [];
  const timers: (() => void)[] = [];
  let clock = 0;
  const stop = startUp({
    async listen<T>(name: string, handler: EventHandler<T>) {
      steps.push(`listen ${name}`);
      if (name === failOn) throw 'stream refused';
      handlers.set(name, handler as EventHandler<unknown>);
      return async () => {
        steps.push(`unlisten ${name}`);
      };
    },
    onEvent: (e) => events.push(e),
    log: (line) => steps.push(`log ${line}`),
    refreshStatus: () => steps.push('refresh'),
    setTimer(callback, ms) {
      steps.push(`timer ${ms}`);
      timers.push(callback);
      return () => steps.push('cancel timer');
    },
    now: () => (clock += 10),
  });
  return { steps, handlers, events, timers, stop };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('start-up', () => {
  it('subscribes in order and refreshes only when the zero timer fires', async () => {
    const h = harness();
    await settle();
    expect(h.steps).toEqual([
      'listen operation://progress',
      'timer 0',
      'listen operation://log',
      'listen operation://finished',
    ]);
    h.timers[0]();
    expect(h.steps[h.steps.length - 1]).toBe('refresh');
  });

  it('turns each event into its queued effect, progress and finished stamped on arrival', async () => {
    const h = harness();
    await settle();
    h.handlers.get('operation://progress')!({ payload: { percent: 5, text: 'x' } });
    h.handlers.get('operation://log')!({ payload: { message: 'm' } });
    h.handlers.get('operation://finished')!({ payload: { success: false } });
    const counted = { percent: 6, text: 'y', processed_bytes: 60, total_bytes: 1000 };
    h.handlers.get('operation://progress')!({ payload: counted });
    h.handlers.get('operation://finished')!({ payload: { success: true, files: 3, bytes: 14 } });
    expect(h.events).toEqual([
      { kind: 'progress', payload: { percent: 5, text: 'x' }, at: 10 },
      { kind: 'log', message: 'm' },
      { kind: 'finished', success: false, at: 20 },
      { kind: 'progress', payload: counted, at: 30 },
      { kind: 'finished', success: true, files: 3, bytes: 14, at: 40 },
    ]);
    // An older back end's finished event has no counts; none are made up.
    expect(Object.keys(h.events[2])).toEqual(['kind', 'success', 'at']);
  });

  it('stops at a failed subscription with one line naming the runtime', async () => {
    const h = harness('operation://log');
    await settle();
    expect(h.steps.filter((s) => s.startsWith('listen') || s.startsWith('log'))).toEqual([
      'listen operation://progress',
      'listen operation://log',
      'log No se pudo enlazar con el runtime de Ondaria: stream refused',
    ]);
  });

  it('releases the subscriptions and the timer when the view goes away', async () => {
    const h = harness();
    await settle();
    h.stop();
    expect(h.steps.slice(-4)).toEqual([
      'cancel timer',
      'unlisten operation://progress',
      'unlisten operation://log',
      'unlisten operation://finished',
    ]);
  });
});
