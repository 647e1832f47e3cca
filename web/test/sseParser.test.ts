import { describe, expect, it } from 'vitest';
import { createSseParser } from '../src/sseParser';

function parse(chunks: string[]) {
  const out: [string, string][] = [];
  const feed = createSseParser((event, data) => out.push([event, data]));
  chunks.forEach(feed);
  return out;
}

const stream =
  ': connected\n\n' +
  'event: operation://log\ndata: {"message":"Procesado: a"}\n\n' +
  ': keep-alive\n\n' +
  'event: operation://progress\ndata: {"percent":50,"text":"x"}\n\n' +
  'event: operation://finished\ndata: {"success":true}\n\n';

const expected: [string, string][] = [
  ['operation://log', '{"message":"Procesado: a"}'],
  ['operation://progress', '{"percent":50,"text":"x"}'],
  ['operation://finished', '{"success":true}'],
];

describe('event stream reader', () => {
  it.each([1, 2, 3, 7, 13, 64, stream.length])('gives the same events whatever the chunk size (%d)', (size) => {
    const chunks: string[] = [];
    for (let i = 0; i < stream.length; i += size) chunks.push(stream.slice(i, i + size));
    expect(parse(chunks)).toEqual(expected);
  });

  it.each([
    ['CRLF line ends', ['event: a\r\ndata: 1\r\n\r\n'], [['a', '1']]],
    ['split between CR and LF', ['event: a\r', '\ndata: 1\r\n\r', '\n'], [['a', '1']]],
    ['several data lines', ['data: one\ndata: two\n\n'], [['message', 'one\ntwo']]],
    ['no space after the colon', ['event:a\ndata:1\n\n'], [['a', '1']]],
    ['unknown fields ignored', ['id: 7\nretry: 10\nevent: a\ndata: 1\n\n'], [['a', '1']]],
    ['an event with no data is dropped', ['event: a\n\n', 'data: 2\n\n'], [['message', '2']]],
    ['the event name does not leak to the next event', ['event: a\ndata: 1\n\ndata: 2\n\n'], [['a', '1'], ['message', '2']]],
    ['an unfinished event waits for its blank line', ['event: a\ndata: 1\n'], []],
    ['texts with colons and accents', ['data: {"message":"Versión: C:\\\\x"}\n\n'], [['message', '{"message":"Versión: C:\\\\x"}']]],
  ] as const)('%s', (_name, chunks, events) => {
    expect(parse([...chunks])).toEqual(events);
  });

  it.each([
    ['an id line numbers its event', ['id: 7\nevent: a\ndata: 1\n\n'], [7]],
    ['in any place within the event', ['event: a\ndata: 1\nid: 12\n\n'], [12]],
    ['and only that event', ['id: 7\ndata: 1\n\ndata: 2\n\n'], [7, null]],
    ['a number cut across chunks', ['id: 12', '345\ndata: 1\n\n'], [12345]],
    ['what is not a number is none', ['id: x7\ndata: 1\n\nid: \ndata: 2\n\nid: -3\ndata: 3\n\n'], [null, null, null]],
    ['an id on an event with no data goes with it', ['id: 4\nevent: a\n\ndata: 2\n\n'], [null]],
  ] as const)('%s', (_name, chunks, ids) => {
    const got: (number | null)[] = [];
    const feed = createSseParser((_event, _data, id) => got.push(id));
    chunks.forEach(feed);
    expect(got).toEqual(ids);
  });
});
