// Reading the event poll's reply: a market, a runner and the ladder reuse
// element names, so lookups take direct children only.

export function child(within, name) {
  for (const found of within.children) if (found.tagName === name) return found;
  return null;
}

// The child's text, undefined when the reply left it out (unchanged in a delta).
export function childText(within, name) {
  const found = child(within, name);
  return found ? found.textContent : undefined;
}

// Figures arrive as texts, a single blank for none.
export function shown(text) { return (text || '').trim(); }

// "marketId_line_selection" (the event replies' runner id) -> the market's
// runner key "selection-line" that the bet commands take.
export function runnerKey(runnerId) {
  const [, line = '', selection = ''] = String(runnerId).split('_');
  return selection + '-' + line;
}
