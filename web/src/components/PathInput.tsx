import { useLayoutEffect, useRef } from 'preact/hooks';

interface Props {
  id: string;
  value: string;
  placeholder: string;
}

/**
 * A read-only field showing a chosen path. A filled field shows its end:
 * of a deep path the start says little, the folder at its end is the one
 * that was picked.
 */
export function PathInput({ id, value, placeholder }: Props) {
  const ref = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const input = ref.current;
    if (input) input.scrollLeft = input.scrollWidth;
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
