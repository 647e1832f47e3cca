// The text a failure is shown by: an Error's message (the back end's own
// text for a refused command), anything else as it prints.
export const errorText = (err: unknown): string => (err instanceof Error ? err.message : String(err));
