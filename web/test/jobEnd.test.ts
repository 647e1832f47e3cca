import { describe, expect, it } from 'vitest';
import { closingWithSkipped, headerAfterFinish, NO_ENDING, noteKind, noteLine } from '../src/logic/jobEnd';

const summary = (ok: number, errors: number) => `Operacion completada. Exitos: ${ok}, Errores: ${errors}.`;

describe('the header after a job', () => {
  it.each([
    ['a success keeps the last header', ['Calculando tamano total...', summary(2, 0)], true, null],
    ['a success with no lines keeps it too', [], true, null],
    ['a fatal end sends no summary', ['Calculando tamano total...', 'Error fatal: No such file or directory (os error 2)'], false, 'Operación fallida'],
    ['a failure with no lines at all', [], false, 'Operación fallida'],
    ['a summary with errors', ['Error: el origen no existe: /a', summary(1, 1)], false, 'Completado con errores'],
    ['a summary with nothing done', [summary(0, 0)], false, 'Completado con errores'],
    ['a stop before its summary', ['Tamano total a procesar: 1.00 MB', 'Operacion detenida por el usuario.', summary(0, 0)], false, 'Operación detenida'],
    ['a stop while waiting for its turn', ['Operacion detenida por el usuario.', summary(0, 0)], false, 'Operación detenida'],
    ['a file named like a summary is not one', ['Procesado: /x/' + summary(3, 0), 'Error fatal: disco lleno'], false, 'Operación fallida'],
    ['a file named like the stop line is not one', ['Procesado: /x/Operacion detenida por el usuario.', summary(1, 1)], false, 'Completado con errores'],
  ] as const)('%s', (_, lines, success, header) => {
    expect(headerAfterFinish(lines, success)).toBe(header);
  });

  it('a line that tells nothing new keeps the ending as it was', () => {
    const stopped = noteLine(NO_ENDING, 'Operacion detenida por el usuario.');
    expect(noteLine(NO_ENDING, 'Procesado: /a')).toBe(NO_ENDING);
    expect(noteLine(stopped, 'Operacion detenida por el usuario.')).toBe(stopped);
  });
});

describe('files kept as the user asked', () => {
  it.each([
    [[], 'Copiados 3 archivos (1,0 KB) en 0:01.'],
    [['item', 'skipped', 'info'], 'Copiados 3 archivos (1,0 KB) en 0:01 · 1 omitido.'],
    [[...Array(1500).fill('skipped'), 'error', undefined], 'Copiados 3 archivos (1,0 KB) en 0:01 · 1.500 omitidos.'],
  ] as const)('kinds %j', (kinds, closing) => {
    const ending = (kinds as readonly (string | undefined)[]).reduce((e, kind) => noteKind(e, kind), NO_ENDING);
    expect(closingWithSkipped('Copiados 3 archivos (1,0 KB) en 0:01.', ending)).toBe(closing);
  });
});
