export const WEBSITE = 'https://ondaria.app';

/** The host name shown in link texts; the address itself when it cannot be parsed. */
export function hostName(address: string): string {
  try {
    return new URL(address).hostname || address;
  } catch {
    return address;
  }
}
