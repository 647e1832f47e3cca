import { describe, expect, it } from 'vitest';
import { conflictQuestion, onExistingFor } from '../src/logic/conflicts';
import { elideMiddle } from '../src/logic/elide';

describe('the question about existing files', () => {
  it.each([
    [1, ['a.txt'], '1 archivo ya existe en el destino (a.txt). ¿Qué quieres hacer?'],
    [3, ['a.txt', 'b/c.txt', 'd'], '3 archivos ya existen en el destino (a.txt, b/c.txt, d). ¿Qué quieres hacer?'],
    [1204, ['a', 'b'], '1.204 archivos ya existen en el destino (a, b, …). ¿Qué quieres hacer?'],
    [99_999, ['a'], '99.999 archivos ya existen en el destino (a, …). ¿Qué quieres hacer?'],
    [100_000, ['a'], 'más de 100.000 archivos ya existen en el destino (a, …). ¿Qué quieres hacer?'],
    [250_000, ['a'], 'más de 100.000 archivos ya existen en el destino (a, …). ¿Qué quieres hacer?'],
    [2, [], '2 archivos ya existen en el destino (…). ¿Qué quieres hacer?'],
  ])('%i files, examples %j', (count, examples, text) => {
    expect(conflictQuestion({ count, examples })).toBe(text);
  });

  it('takes the back end at its word on whether it stopped counting', () => {
    expect(conflictQuestion({ count: 100_000, examples: ['a'], capped: false })).toBe(
      '100.000 archivos ya existen en el destino (a, …). ¿Qué quieres hacer?',
    );
    expect(conflictQuestion({ count: 100_000, examples: ['a'], capped: true })).toBe(
      'más de 100.000 archivos ya existen en el destino (a, …). ¿Qué quieres hacer?',
    );
  });

  it('shows the end of a very long example', () => {
    const deep = 'carpeta/'.repeat(400) + 'portada.jpg';
    const text = conflictQuestion({ count: 1, examples: [deep] });
    expect(text.length).toBeLessThan(160);
    expect(text).toMatch(/\(carpeta\/[a-z/]*…[a-z/]*carpeta\/portada\.jpg\)\. ¿Qué quieres hacer\?$/);
    expect(text.startsWith('1 archivo ya existe en el destino (carpeta/')).toBe(true);
  });

  it.each([
    [0, 'replace'],
    [1, 'skip'],
    [2, null],
    [null, null],
    [7, null],
  ])('button %j sends %j', (choice, onExisting) => {
    expect(onExistingFor(choice)).toBe(onExisting);
  });
});

describe('eliding the middle of a path', () => {
  it.each([
    ['corto', 10, 'corto'],
    ['0123456789', 10, '0123456789'],
    ['0123456789A', 10, '012…56789A'],
    ['abcdefghijklmnopqrstuvwxyz', 7, 'ab…wxyz'],
    ['😀😀😀😀😀😀😀😀', 4, '😀…😀😀'],
  ])('%s in %i characters', (text, max, expected) => {
    const out = elideMiddle(text, max);
    expect(out).toBe(expected);
    expect(Array.from(out).length).toBeLessThanOrEqual(max);
  });
});
