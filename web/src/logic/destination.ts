// A destination typed or pasted into its field. The back end would take a
// relative path from its own working folder, which the user never chose, so
// only a path that says where it starts is taken; it is taken as it is.

/** Whether the engine the page runs in says it is on Windows, where paths start with a drive or a server. */
export const onWindows = (userAgent: string): boolean => /\bWindows\b/.test(userAgent);

/**
 * "C:\datos", "C:/datos", "\\servidor\carpeta" (and the "\\?\" forms) on
 * Windows; "/home/ana" elsewhere. "\datos" (the current drive's root) and
 * "C:datos" (the drive's current folder) depend on where the program runs.
 */
export function isAbsolutePath(path: string, windows: boolean): boolean {
  if (windows) return /^[A-Za-z]:[\\/]/.test(path) || /^[\\/]{2}[^\\/]/.test(path);
  return path.startsWith('/');
}

/**
 * What the field holds, as the destination to use. Explorer's "copy as path"
 * puts the path between double quotes, which no Windows name may hold: those
 * two go.
 */
export function typedDestination(text: string, windows: boolean): string {
  if (windows && text.length >= 2 && text.startsWith('"') && text.endsWith('"')) return text.slice(1, -1);
  return text;
}

/** The line that refuses a destination that is not absolute. */
export function relativeDestinationLine(path: string, windows: boolean): string {
  const example = windows ? 'C:\\Datos\\copia' : '/home/usuario/copia';
  return `Destino no válido: «${path}» no es una ruta completa. Escribe la ruta desde su inicio (por ejemplo ${example}) o usa Examinar.`;
}
