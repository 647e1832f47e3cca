import { useLayoutEffect, useRef } from 'preact/hooks';

interface Props {
  id: string;
  value: string;
  placeholder: string;
}

/**
 * A read-only field showing a chosen path. A filled field shows its end:
 * of a deep path the start says little, the folder at its end is the one
 * that was picked. A change of width (the window's, a scroll bar's) would
 * leave it showing some middle part, so it goes back to the end then too.
 */
export function PathInput({ id, value, placeholder }: Props) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const input = ref.current;
    if (!input) return;
    const toEnd = () => {
      input.scrollLeft = input.scrollWidth;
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
      readOnly
      value={value}
      title={value || undefined}
      placeholder={placeholder}
    />
  );
}
