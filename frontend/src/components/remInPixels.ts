/** Pixels in one rem, so rows of 4rem stay 4rem at any root font size. */
export function remInPixels(): number {
  return parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
}
