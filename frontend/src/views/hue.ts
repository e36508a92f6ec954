/** A stable hue, 0 to 359, for a text such as a playlist id. */
export function hueOf(text: string): number {
  let hue = 0;
  for (let i = 0; i < text.length; i++) hue = (hue * 31 + text.charCodeAt(i)) % 360;
  return hue;
}

/** The downloads header always glows in this hue. */
export const downloadsHue = 32;
