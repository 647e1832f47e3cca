const BUILD_TARGETS = ['x86_64-pc-windows-msvc', 'aarch64-pc-windows-msvc'];

const METRICS: [string, string][] = [
  ['Objetivo de RAM', '60-80 MB'],
  ['Instalador objetivo', '< 10 MB'],
  ['Targets', BUILD_TARGETS.join(' | ')],
];

export function InfoStrip() {
  return (
    <section class="info-strip reveal delay-1">
      {METRICS.map(([label, value]) => (
        <div class="metric card" key={label}>
          <span class="metric-label">{label}</span>
          <strong>{value}</strong>
        </div>
      ))}
    </section>
  );
}
