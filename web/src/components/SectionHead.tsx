import type { ComponentChildren } from 'preact';

/** A card's heading, its note and, after the note, what acts on the card as a whole. */
export function SectionHead({ title, note, action }: { title: string; note: ComponentChildren; action?: ComponentChildren }) {
  return (
    <div class="section-head">
      <h2>{title}</h2>
      {action === undefined ? (
        <span>{note}</span>
      ) : (
        <div class="section-head-end">
          <span>{note}</span>
          {action}
        </div>
      )}
    </div>
  );
}
