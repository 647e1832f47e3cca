// The card's shadow as four copies, each showing one side of it; drawn only
// while a job streams in (see the style sheet), in place of the card's own.
export function SplitShadow() {
  return (
    <>
      {(['top', 'right', 'bottom', 'left'] as const).map((side) => (
        <div key={side} class={`card-shadow card-shadow-${side}`} aria-hidden="true" />
      ))}
    </>
  );
}
