import { Component, type ComponentChild, type ComponentType } from 'preact';

function sameProps(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is(a[key], b[key]));
}

/**
 * A component redrawn only when one of its props changes. The page redraws
 * every frame while a job streams, and the cards other than the progress one
 * rarely change meanwhile. (Preact's own memo lives in its compat layer,
 * which adds work to every element created.)
 */
export function pure<P extends object>(render: (props: P) => ComponentChild): ComponentType<P> {
  return class Pure extends Component<P> {
    shouldComponentUpdate(next: P) {
      return !sameProps(this.props as Record<string, unknown>, next as Record<string, unknown>);
    }

    render(props: P) {
      return render(props);
    }
  };
}
