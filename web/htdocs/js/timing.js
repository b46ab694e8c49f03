// The page's own timings ("ladderUpdate", "gridUpdate", ...) as measures in
// its performance entries, which the tests read. The page is left open for
// hours: it makes no marks and keeps at most KEPT measures of a name.
const KEPT = 1000;
const counts = new Map();   // name -> measures made since the last count

// Runs `work` and measures it under `name`; returns what it returns.
export function timed(name, work) {
  const start = performance.now();
  try {
    return work();
  } finally {
    performance.measure(name, { start });
    let made = (counts.get(name) || 0) + 1;
    if (made >= KEPT) {
      // A test may have cleared them meanwhile: count what is there.
      made = performance.getEntriesByName(name, 'measure').length;
      if (made >= KEPT) {
        performance.clearMeasures(name);
        made = 0;
      }
    }
    counts.set(name, made);
  }
}
