// The exchange's price ladder: 350 prices from 1.01 to 1000, with the tick
// size growing with the price. Prices are handled in hundredths.
const BANDS = [[200, 1], [300, 2], [400, 5], [600, 10], [1000, 20], [2000, 50], [3000, 100],
  [5000, 200], [10000, 500], [100000, 1000]];

export const PRICES = (() => {
  const prices = [101];
  let at = 101;
  for (const [limit, step] of BANDS) {
    while (at + step <= limit) {
      at += step;
      prices.push(at);
    }
  }
  return prices.map((hundredths) => hundredths / 100);
})();

// The index of the ladder price nearest `price`.
export function nearestIndex(price) {
  let best = 0;
  for (let i = 1; i < PRICES.length; ++i)
    if (Math.abs(PRICES[i] - price) < Math.abs(PRICES[best] - price)) best = i;
  return best;
}

// `price` moved `ticks` steps along the ladder, held at its ends.
export function stepPrice(price, ticks) {
  const index = Math.min(Math.max(nearestIndex(price) + ticks, 0), PRICES.length - 1);
  return PRICES[index];
}

// A price as the ladders write it: two places below 100.
export function ladderPriceText(price) {
  return price >= 100 ? String(Math.round(price)) : price.toFixed(2);
}

export function priceText(price) {
  return price >= 20 ? String(Math.round(price)) : price.toFixed(2);
}

// A price as the user typed it: a decimal comma counts as the point; any
// other text, or a number between two ladder prices, is refused rather than
// guessed at. Returns { price } for a ladder price, else { nearest: [the
// ladder prices around it] } (empty when the text is not a number at all).
export function readPrice(text) {
  const plain = String(text).trim().replace(/^(\d+),(\d+)$/, '$1.$2');
  if (!/^\d+(\.\d+)?$/.test(plain)) return { nearest: [] };
  const value = Number(plain);
  const at = nearestIndex(value);
  if (Math.abs(PRICES[at] - value) < 1e-9) return { price: PRICES[at] };
  const below = PRICES[at] < value ? at : at - 1;
  return { nearest: [PRICES[below], PRICES[below + 1]].filter((p) => p !== undefined) };
}
