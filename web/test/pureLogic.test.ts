import { describe, expect, it } from 'vitest';
import { logLineClass } from '../src/logic/logClass';
import { formatPercent } from '../src/logic/percent';
import { addSources, toPathList } from '../src/logic/sources';
import { letterChips, lettersSummary, nextSelectedLetter } from '../src/logic/letters';
import { hostName } from '../src/logic/website';

describe('logLineClass', () => {
  it.each([
    ['Operacion completada sin errores.', 'log-line success'],
    ['Operacion completada. Exitos: 2, Errores: 0.', 'log-line success'],
    ['Operacion completada. Exitos: 0, Errores: 1.', 'log-line error'],
    ['Operacion completada. Exitos: 2, Errores: 10.', 'log-line error'],
    ['Operacion completada. Exitos: 0, Errores: 0.', 'log-line success'],
    ['Operacion detenida por el usuario.', 'log-line error'],
    ['No se pudo consultar las unidades virtuales: tiempo agotado', 'log-line error'],
    ['No se pudo detener la operación: sin respuesta', 'log-line error'],
    ['No se pudo crear la unidad virtual: letra completada', 'log-line error'],
    ['No se pudo abrir la unidad Z:: Archivo agregado', 'log-line error'],
    ['Procesado: /datos/No se pudo .txt', 'log-line success'],
    ['Acceso Z: creado, pero no se pudo abrir: xdg-open no encontrado', 'log-line error'],
    ['Procesado: /datos/Acceso Z: creado, pero no se pudo abrir: .txt', 'log-line success'],
    ['Procesado: /datos/Operacion completada. Exitos: 1, Errores: 3.', 'log-line success'],
    ['Operacion finalizada con incidencias. Revisa el log.', 'log-line error'],
    ['Error procesando C:\\a: acceso denegado', 'log-line error'],
    ['No se pudo iniciar la operacion: ERROR raro', 'log-line error'],
    ['Archivo agregado: C:\\datos\\a.txt', 'log-line success'],
    ['Procesado: C:\\datos\\a.txt', 'log-line success'],
    ['Carpeta agregada: C:\\datos', 'log-line'],
    ['Listo.', 'log-line'],
    ['Lanzando operacion copy.', 'log-line'],
    ['', 'log-line'],
  ])('%j -> %s', (line, expected) => {
    expect(logLineClass(line)).toBe(expected);
  });
});

describe('formatPercent', () => {
  it.each([
    [0, '0.0'],
    [100 / 3, '33.3'],
    [200 / 3, '66.7'],
    [0.05, '0.1'],
    [0.15, '0.2'],
    [12.35, '12.4'],
    [12.34, '12.3'],
    [99.95, '100.0'],
    [99.94999, '99.9'],
    [100, '100.0'],
    [150, '150.0'],
  ])('%d -> %s', (value, expected) => {
    expect(formatPercent(value)).toBe(expected);
  });
});

describe('sources', () => {
  it.each([
    [[], ['a', 'b'], ['a', 'b']],
    [['a'], ['b', 'a', 'c'], ['a', 'b', 'c']],
    [['a', 'b'], ['b', 'a'], ['a', 'b']],
    [['a'], ['b', 'b'], ['a', 'b']],
    [['C:\\Datos'], ['c:\\datos'], ['C:\\Datos', 'c:\\datos']],
  ])('addSources(%j, %j) -> %j', (current, picked, expected) => {
    expect(addSources(current, picked)).toEqual(expected);
  });

  it('does not change the list it was given', () => {
    const current = ['a'];
    addSources(current, ['b']);
    expect(current).toEqual(['a']);
  });

  it.each([
    [null, []],
    ['C:\\a', ['C:\\a']],
    [['C:\\a', 'C:\\b'], ['C:\\a', 'C:\\b']],
    [[], []],
  ])('toPathList(%j) -> %j', (answer, expected) => {
    expect(toPathList(answer)).toEqual(expected);
  });
});

describe('letters', () => {
  it.each([
    ['Z:', ['Z:', 'Y:'], 'Z:'],
    ['Y:', ['Z:', 'Y:'], 'Y:'],
    ['Z:', ['Y:', 'X:'], 'Y:'],
    ['Z:', [], ''],
    ['', ['W:'], 'W:'],
    ['', [], ''],
  ])('keeps or moves the selection: %s with %j -> %j', (current, available, expected) => {
    expect(nextSelectedLetter(current, available)).toBe(expected);
  });

  it('shows at most five chips', () => {
    const seven = ['Z:', 'Y:', 'X:', 'W:', 'V:', 'U:', 'T:'];
    expect(letterChips(seven)).toEqual(['Z:', 'Y:', 'X:', 'W:', 'V:']);
    expect(letterChips(['Z:'])).toEqual(['Z:']);
  });

  it.each([
    [['Z:', 'Y:'], 'Letras libres: Z: Y:'],
    [['Z:'], 'Letras libres: Z:'],
    [[], 'Letras libres: ninguna'],
  ])('summary of %j', (available, expected) => {
    expect(lettersSummary(available)).toBe(expected);
  });
});

describe('hostName', () => {
  it.each([
    ['https://ondaria.app', 'ondaria.app'],
    ['https://www.example.org/path?q=1', 'www.example.org'],
    ['not a url', 'not a url'],
  ])('%s -> %s', (address, expected) => {
    expect(hostName(address)).toBe(expected);
  });
});
