import type { CSSProperties } from "react";

/** The stagger position of a "rise" element: each step delays it by 70 ms. */
export function stagger(position: number): CSSProperties {
  return { "--i": position } as CSSProperties;
}
