import { useLayoutEffect, useRef, useState } from "react";

/** The nearest ancestor that scrolls vertically: the view area in the frame,
 * the document elsewhere. */
export function scrollParent(element: HTMLElement | null): HTMLElement {
  for (let node = element?.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return (document.scrollingElement as HTMLElement) ?? document.documentElement;
}

/** How far below the top of the scrolling content the element starts. */
export function offsetWithin(element: HTMLElement, scroller: HTMLElement): number {
  return element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

/** Measures where an element starts inside the nearest scrolling ancestor,
 * so that a virtualizer knows which of its rows are in view. It measures when
 * the element appears and again when it or an ancestor below the scroller
 * changes size, as it does when anything above the element grows or shrinks.
 * Measuring on every render instead would lay the page out in the middle of
 * each change (a new current song, say) before the change is drawn. */
export function useOffsetInScroller<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [offset, setOffset] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const parent = scrollParent(element);
    setScroller(parent);
    const measure = () => {
      const measured = offsetWithin(element, parent);
      setOffset((offset) => (Math.abs(measured - offset) >= 1 ? measured : offset));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    // Sizes are reported after layout, where reading a position is free.
    const observer = new ResizeObserver(measure);
    for (let node: HTMLElement | null = element; node && node !== parent; node = node.parentElement)
      observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return { ref, scroller, offset };
}
