import type { ComponentChildren } from 'preact';

export function SectionHead({ title, note }: { title: string; note: ComponentChildren }) {
  return (
    <div class="section-head">
      <h2>{title}</h2>
      <span>{note}</span>
    </div>
  );
}
