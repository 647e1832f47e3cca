// Sources for a real copy long enough to be ended by hand: files of 256 MiB
// that are holes but for a byte every 64 MiB (costing next to nothing),
// copied one after another. A copy passes holes at once, so only slowed
// reads make it last: the sources go under a folder the server reads slowly.
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { sparseWithData, tempTree } from './helpers';

/**
 * A source folder of `pieces` such files under `slowFolder` (see
 * slowReadsEnv), and an empty destination under a new temporary tree.
 */
export function sparseCopy(pieces: number, slowFolder: string): { root: string; src: string; dest: string } {
  const root = tempTree({ 'dest/': '' });
  const src = mkdtempSync(join(slowFolder, 'trozos-'));
  for (let i = 0; i < pieces; i++) {
    sparseWithData(join(src, `trozo-${String(i).padStart(2, '0')}.bin`), 256 * 1024 ** 2, 64 * 1024 ** 2);
  }
  return { root, src, dest: join(root, 'dest') };
}
