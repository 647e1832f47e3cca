// Numbers, sizes, speeds and durations as the page writes them: decimal
// comma, "." between thousands from the first thousand on ("2.048,0"; the
// es-ES locale of Intl leaves four-digit numbers ungrouped unless asked), and
// binary units (a KB is 1024 bytes, as in the back end's own "MB" lines).
// Written out rather than left to Intl so the text is the same in every
// engine the page runs in.

const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** `value` rounded to `decimals` places, half away from zero; "—" for what is not a number. */
export function formatDecimal(value: number, decimals = 0): string {
  if (!Number.isFinite(value)) return '—';
  const scale = 10 ** decimals;
  const scaled = Math.round(Math.abs(value) * scale);
  const whole = Math.floor(scaled / scale);
  const grouped = String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  const sign = value < 0 && scaled > 0 ? '-' : '';
  if (decimals === 0) return sign + grouped;
  return `${sign}${grouped},${String(scaled - whole * scale).padStart(decimals, '0')}`;
}

/** "1 archivo", "1.204 archivos". */
export function formatFileCount(files: number): string {
  return `${formatDecimal(files)} ${files === 1 ? 'archivo' : 'archivos'}`;
}

interface Scaled {
  value: number;
  unit: string;
  decimals: number;
}

// The smallest unit whose figure, as it will be shown, stays under 1024
// (1.023,96 KB would show as "1.024,0 KB": it is 1,0 MB). Bytes are whole.
function scale(bytes: number, decimals: (value: number) => number): Scaled {
  let value = bytes;
  let unit = 0;
  for (;;) {
    const places = unit === 0 ? 0 : decimals(value);
    const shown = Math.round(value * 10 ** places) / 10 ** places;
    if (shown < 1024 || unit === UNITS.length - 1) return { value, unit: UNITS[unit], decimals: places };
    value /= 1024;
    unit += 1;
  }
}

/** A size in the unit that suits it, one decimal past bytes: "512 B", "2,1 GB". */
export function formatSize(bytes: number): string {
  const { value, unit, decimals } = scale(bytes, () => 1);
  return `${formatDecimal(value, decimals)} ${unit}`;
}

/**
 * Bytes done out of a total, both in the total's unit: the largest one in
 * which the total is at least 10, so that a tenth of it is a fine step for a
 * figure that moves ("812,4 de 2.048,0 MB" rather than "0,8 de 2,0 GB").
 */
export function formatSizeOf(done: number, total: number): string {
  let unit = 0;
  while (unit < UNITS.length - 1 && total / 1024 ** (unit + 1) >= 10) unit += 1;
  const decimals = unit === 0 ? 0 : 1;
  const of = (bytes: number) => formatDecimal(bytes / 1024 ** unit, decimals);
  return `${of(done)} de ${of(total)} ${UNITS[unit]}`;
}

/** A throughput: whole units from 100 up, one decimal below ("143 MB/s", "12,5 MB/s"). */
export function formatRate(bytesPerSecond: number): string {
  const { value, unit, decimals } = scale(bytesPerSecond, (v) => (Math.round(v * 10) / 10 >= 100 ? 0 : 1));
  return `${formatDecimal(value, decimals)} ${unit}/s`;
}

/** Whole seconds as m:ss, or h:mm:ss from an hour on; "—" for what is not a number. */
export function formatClock(seconds: number): string {
  if (!Number.isFinite(seconds)) return '—';
  const whole = Math.max(0, Math.floor(seconds));
  const s = String(whole % 60).padStart(2, '0');
  const minutes = Math.floor(whole / 60);
  if (minutes < 60) return `${minutes}:${s}`;
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}:${s}`;
}
