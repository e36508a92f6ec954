/** Measures each of two sides once to warm the page and its caches, then
 * `turns` times in alternating order (A B, B A, …), so that drift in the
 * machine falls on both sides alike. Gives each side's figures by turn. */
export async function inAlternatingTurns<Figures>(
  turns: number,
  measure: (side: 0 | 1) => Promise<Figures>,
): Promise<[Figures[], Figures[]]> {
  await measure(0);
  await measure(1);
  const figures: [Figures[], Figures[]] = [[], []];
  for (let turn = 0; turn < turns; turn++) {
    const order: (0 | 1)[] = turn % 2 === 0 ? [0, 1] : [1, 0];
    for (const side of order) figures[side].push(await measure(side));
  }
  return figures;
}
