// The JS heaps of a WebKit web process, read from its own log of collections
// (JSC_logGC=1 on its standard error). A collection is logged over several
// lines: "[GC<heap>: START M 13485kb => FullCollection, …" and, lines later,
// "[GC<heap>: … => 1038kb, p=… END]". The page and each of its workers have a
// heap of their own until it shuts down; each is known by its size after its
// latest collection (the page's may see no full one in a whole job).
export function createGcLog() {
  const afterKb = new Map();
  return {
    /** Takes one line of the process's standard error. */
    line(text) {
      const heap = /^\[GC<(0x[0-9a-f]+)>:/.exec(text)?.[1];
      if (!heap) return;
      // A worker's heap ends with it.
      if (/^\[GC<\w+>: shutdown/.test(text)) afterKb.delete(heap);
      const end = /=> (\d+)kb, p=.*END\]/.exec(text);
      if (end) afterKb.set(heap, Number(end[1]));
    },
    /** KB in all heaps after their latest collections, or null before the first. */
    totalKb: () => (afterKb.size === 0 ? null : [...afterKb.values()].reduce((a, b) => a + b, 0)),
  };
}
