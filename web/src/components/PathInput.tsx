import { useLayoutEffect, useRef } from 'preact/hooks';

interface Props {
  id: string;
  value: string;
  placeholder: string;
  /**
   * Given, the field can be typed or pasted into; it is told what the field
   * holds when it is left or Enter is pressed. Without it the field only
   * shows a chosen path.
   */
  onCommit?: (text: string) => void;
  /** Typing is paused (a job runs); the path can still be read and copied. */
  locked?: boolean;
}

/**
 * A field showing a path. A filled field shows its end: of a deep path the
 * start says little, the folder at its end is the one that was picked. A
 * change of width (the window's, a scroll bar's) would leave it showing some
 * middle part, so it goes back to the end then too; not while the user is
 * typing in it, where the caret decides what shows.
 */
export function PathInput({ id, value, placeholder, onCommit, locked }: Props) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const input = ref.current;
    if (!input) return;
    const toEnd = () => {
      if (document.activeElement !== input) input.scrollLeft = input.scrollWidth;
    };
    toEnd();
    const observer = new ResizeObserver(toEnd);
    observer.observe(input);
    return () => observer.disconnect();
  }, [value]);
  return (
    <input
      ref={ref}
      id={id}
      class="text-input"
      type="text"
      readOnly={!onCommit || locked}
      value={value}
      title={value || undefined}
      placeholder={placeholder}
      spellcheck={false}
      autoComplete="off"
      onChange={onCommit && ((e) => onCommit(e.currentTarget.value))}
      onKeyDown={
        onCommit &&
        ((e) => {
          if (e.key === 'Enter') onCommit(e.currentTarget.value);
        })
      }
    />
  );
}
