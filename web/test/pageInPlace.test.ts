import { describe, expect, it } from 'vitest';
import { isZoomKey, type KeyLike } from '../src/pageInPlace';

const key = (k: string, code: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});
const ctrl = { ctrlKey: true };

describe('isZoomKey', () => {
  it.each<[string, KeyLike, boolean]>([
    ['Ctrl + +', key('+', 'Equal', { ...ctrl }), true],
    ['Ctrl + = (+ without Shift)', key('=', 'Equal', ctrl), true],
    ['Ctrl + -', key('-', 'Minus', ctrl), true],
    ['Ctrl + Shift + - (underscore)', key('_', 'Minus', ctrl), true],
    ['Ctrl + 0', key('0', 'Digit0', ctrl), true],
    ['Ctrl + keypad +', key('+', 'NumpadAdd', ctrl), true],
    ['Ctrl + keypad -', key('-', 'NumpadSubtract', ctrl), true],
    ['Ctrl + keypad 0', key('0', 'Numpad0', ctrl), true],
    ['Ctrl + the 0 key of a French layout ("à")', key('à', 'Digit0', ctrl), true],
    ['Cmd + + on a Mac', key('+', 'Equal', { metaKey: true }), true],
    ['Ctrl + keypad Insert (Num Lock off) copies', key('Insert', 'Numpad0', ctrl), false],
    ['Ctrl + + on a layout that moves it (German: key "+" on BracketRight)', key('+', 'BracketRight', ctrl), true],
    ['plain + typed in a field', key('+', 'Equal'), false],
    ['plain 0', key('0', 'Digit0'), false],
    ['keypad - without Ctrl', key('-', 'NumpadSubtract'), false],
    ['Ctrl + A (select all stays)', key('a', 'KeyA', ctrl), false],
    ['Ctrl + C', key('c', 'KeyC', ctrl), false],
    ['Ctrl + 1', key('1', 'Digit1', ctrl), false],
    ['AltGr + 0 (Ctrl and Alt together) types a character', key('}', 'Digit0', { ctrlKey: true, altKey: true }), false],
  ])('%s', (_, event, expected) => {
    expect(isZoomKey(event)).toBe(expected);
  });
});
