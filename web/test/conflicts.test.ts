import { describe, expect, it } from 'vitest';
import { conflictQuestion, onExistingFor } from '../src/logic/conflicts';
import { elideMiddle, elidePath } from '../src/logic/elide';

describe('the question about existing files', () => {
  const question = (head: string, ...examples: string[]) => [head, ...examples, '', '¿Qué quieres hacer?'].join('\n');

  it.each([
    [1, ['a.txt'], undefined, question('1 archivo ya existe en el destino:', 'a.txt')],
    [3, ['a.txt', 'b/c.txt', 'd'], undefined, question('3 archivos ya existen en el destino:', 'a.txt', 'b/c.txt', 'd')],
    [1204, ['a', 'b'], undefined, question('1.204 archivos ya existen en el destino:', 'a', 'b', '…')],
    [99_999, ['a'], undefined, question('99.999 archivos ya existen en el destino:', 'a', '…')],
    [100_000, ['a'], undefined, question('más de 100.000 archivos ya existen en el destino:', 'a', '…')],
    [250_000, ['a'], undefined, question('más de 100.000 archivos ya existen en el destino:', 'a', '…')],
    [2, [], undefined, question('2 archivos ya existen en el destino:', '…')],
    // A folder where a file would go is a folder.
    [1, ['fotos/2024'], 1, question('1 carpeta ya existe en el destino:', 'fotos/2024')],
    [3, ['a', 'b', 'c'], 1, question('2 archivos y 1 carpeta ya existen en el destino:', 'a', 'b', 'c')],
    [2, ['a', 'b'], 1, question('1 archivo y 1 carpeta ya existen en el destino:', 'a', 'b')],
    [7, ['a'], 3, question('4 archivos y 3 carpetas ya existen en el destino:', 'a', '…')],
    [100_000, ['a'], 5, question('más de 100.000 archivos y carpetas ya existen en el destino:', 'a', '…')],
    [2, ['a', 'b'], 0, question('2 archivos ya existen en el destino:', 'a', 'b')],
  ])('%i entries, examples %j, %j folders', (count, examples, folders, text) => {
    expect(conflictQuestion({ count, examples, ...(folders === undefined ? {} : { folders }) })).toBe(text);
  });

  it('takes the back end at its word on whether it stopped counting', () => {
    expect(conflictQuestion({ count: 100_000, examples: ['a'], capped: false })).toBe(
      question('100.000 archivos ya existen en el destino:', 'a', '…'),
    );
    expect(conflictQuestion({ count: 100_000, examples: ['a'], capped: true })).toBe(
      question('más de 100.000 archivos ya existen en el destino:', 'a', '…'),
    );
  });

  it('shows a very long example by its start and its end, the file name whole', () => {
    const deep = 'carpeta/'.repeat(400) + 'portada de la revista del mes de marzo.jpg';
    const lines = conflictQuestion({ count: 1, examples: [deep] }).split('\n');
    expect(lines[1]).toBe('carpeta/…/carpeta/carpeta/carpeta/portada de la revista del mes de marzo.jpg');
    expect(Array.from(lines[1]).length).toBeLessThanOrEqual(80);
  });

  it.each([
    [0, 'changed'],
    [1, 'replace'],
    [2, 'skip'],
    [3, null],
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

describe('eliding whole folders from the middle of a path', () => {
  it.each([
    ['a/b/c.txt', 20, 'a/b/c.txt'],
    ['uno/dos/tres/cuatro/cinco.txt', 16, 'uno/…/cinco.txt'],
    ['uno/dos/tres/cuatro/cinco.txt', 22, 'uno/…/cuatro/cinco.txt'],
    ['uno/dos/tres/cuatro/cinco.txt', 26, 'uno/dos/…/cuatro/cinco.txt'],
    // The name alone is longer than the room: still whole.
    ['uno/dos/un-nombre-de-archivo-muy-largo.txt', 10, '…/un-nombre-de-archivo-muy-largo.txt'],
    ['/home/ana/fotos/2024/enero/playa.jpg', 24, '/…/2024/enero/playa.jpg'],
    ['/home/ana/fotos/2024/enero/playa.jpg', 22, '/…/enero/playa.jpg'],
    ['C:\\Datos\\fotos\\2024\\enero\\playa.jpg', 24, 'C:\\…\\enero\\playa.jpg'],
    ['a-name-with-no-folder-that-is-long.txt', 10, 'a-n…ng.txt'],
  ])('%s in %i characters', (path, max, expected) => {
    expect(elidePath(path, max)).toBe(expected);
  });
});
