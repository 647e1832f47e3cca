// Sources for a real copy long enough to be ended by hand: sparse files of
// 256 MiB (made with truncate, costing nothing), copied one after another.
import { mkdirSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tempTree } from './helpers';

/** A source folder of `pieces` sparse files and an empty destination, under a new temporary tree. */
export function sparseCopy(pieces: number): { root: string; src: string; dest: string } {
  const root = tempTree({ 'dest/': '' });
  const src = join(root, 'trozos');
  mkdirSync(src);
  for (let i = 0; i < pieces; i++) {
    const piece = join(src, `trozo-${String(i).padStart(2, '0')}.bin`);
    writeFileSync(piece, '');
    truncateSync(piece, 256 * 1024 ** 2);
  }
  return { root, src, dest: join(root, 'dest') };
}
