import { describe, expect, it } from 'vitest';
import { allLines, appendLines, createLogBook } from '../src/logic/logBook';
import { failureLines, noFailureLines } from '../src/logic/logFilter';

describe('Solo errores', () => {
  it('keeps the failure lines in order as the log grows, across its blocks', () => {
    let log = createLogBook(['Listo.']);
    let failures = noFailureLines;
    const expected: string[] = [];
    for (let i = 0; i < 350; i++) {
      const line = i % 7 === 0 ? `Error procesando F: f${i}: acceso denegado` : `Procesado: f${i}`;
      if (i % 7 === 0) expected.push(line);
      log = appendLines(log, [line]);
      if (i % 3 === 0) failures = failureLines(failures, log);
    }
    failures = failureLines(failures, log);
    expect(allLines(failures.book)).toEqual(expected);
    expect(allLines(log)).toHaveLength(351);
  });

  it.each([
    ['Operacion detenida por el usuario.', true],
    ['No se pudo guardar el registro en /x: y', true],
    ['Operacion completada. Exitos: 1, Errores: 2.', true],
    ['Operacion completada. Exitos: 3, Errores: 0.', false],
    ['Calculando tamano total...', false],
  ])('%s is a failure line: %s', (line, failure) => {
    expect(allLines(failureLines(noFailureLines, createLogBook([line])).book)).toEqual(failure ? [line] : []);
  });

  it('is the same object when no line came', () => {
    const log = createLogBook(['Error: x']);
    const once = failureLines(noFailureLines, log);
    expect(failureLines(once, log)).toBe(once);
  });
});
