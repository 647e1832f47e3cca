import type { Bridge } from '../src/actions';
import type { OpenDialogAnswer, OpenDialogOptions } from '../src/types';

export type Call =
  | { kind: 'invoke'; command: string; args: Record<string, unknown> }
  | { kind: 'open'; options: OpenDialogOptions }
  | { kind: 'message'; text: string }
  | { kind: 'ask'; text: string }
  | { kind: 'choose'; title: string; text: string; buttons: readonly string[]; defaultButton: number }
  | { kind: 'save'; title: string; defaultName: string };

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

/** A bridge double: commands answer from a table (a thrown value is a failure), dialogs pop scripted answers. */
export function fakeBridge(commands: Record<string, Answer> = {}) {
  const calls: Call[] = [];
  const picks: (OpenDialogAnswer | Error)[] = [];
  const answers: boolean[] = [];
  const choices: (number | null | Error)[] = [];
  const saves: (string | null | Error)[] = [];
  const settle = (answer: Answer, args: Record<string, unknown>) =>
    new Promise((resolve, reject) => {
      try {
        resolve(typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer);
      } catch (err) {
        reject(err);
      }
    });
  const bridge: Bridge = {
    invoke<T>(command: string, args: Record<string, unknown> = {}) {
      calls.push({ kind: 'invoke', command, args });
      if (!(command in commands)) return Promise.reject(`Command ${command} not found`);
      return settle(commands[command], args) as Promise<T>;
    },
    openDialog(options) {
      calls.push({ kind: 'open', options });
      const next = picks.length ? picks.shift() : null;
      return next instanceof Error ? Promise.reject(next.message) : Promise.resolve(next ?? null);
    },
    message(text) {
      calls.push({ kind: 'message', text });
      return Promise.resolve();
    },
    ask(text) {
      calls.push({ kind: 'ask', text });
      return Promise.resolve(answers.shift() ?? false);
    },
    choose(title, text, buttons, defaultButton) {
      calls.push({ kind: 'choose', title, text, buttons, defaultButton });
      const next = choices.length ? choices.shift() : null;
      return next instanceof Error ? Promise.reject(next.message) : Promise.resolve(next ?? null);
    },
    save(title, defaultName) {
      calls.push({ kind: 'save', title, defaultName });
      const next = saves.length ? saves.shift() : null;
      return next instanceof Error ? Promise.reject(next.message) : Promise.resolve(next ?? null);
    },
  };
  return { bridge, calls, picks, answers, choices, saves, commands };
}
