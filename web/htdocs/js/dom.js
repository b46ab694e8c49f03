// Small helpers that build the page from server texts as text only.

export const $ = (id) => document.getElementById(id);

// An element with text content and attributes set through setters.
export function el(tag, text = '', attributes = {}) {
  const element = document.createElement(tag);
  if (text !== '') element.textContent = text;
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  return element;
}

export function show(element, visible) { element.hidden = !visible; }

// Puts `rows` into `body` in their order. A row drawn exactly as one on the
// page keeps the node that is there, with its listeners (made from the same
// values): a press on one of its buttons is not lost to a redraw between
// the press and the release. Rows that left are removed first, so that a
// kept row moves only when the kept rows change their order: a node moved
// loses its focus and the press on it.
export function placeRows(body, rows) {
  const shown = Array.from(body.children);
  const placed = rows.map((drawn) => {
    // In the usual case the same row is the first one left.
    const index = shown.findIndex((old) => old === drawn || old.isEqualNode(drawn));
    return index < 0 ? drawn : shown.splice(index, 1)[0];
  });
  for (const old of shown) old.remove();
  let at = body.firstElementChild;
  for (const row of placed) {
    if (row === at) at = at.nextElementSibling;
    else body.insertBefore(row, at);
  }
}

// Shows `text` in the notice bar for a while.
let noticeTimer = null;
export function notice(text, ms = 6000) {
  const bar = $('notice');
  bar.textContent = text;
  bar.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { bar.hidden = true; }, ms);
}

// Puts `element` (positioned: fixed, or absolute in the page) beside
// `anchor` (an element, or a point { x, y } in the window): below it when
// it fits, else above, always inside the window, so nothing in the page
// moves to make room for it.
export function placeNear(element, anchor) {
  const r = anchor.getBoundingClientRect ? anchor.getBoundingClientRect()
    : { left: anchor.x, right: anchor.x, top: anchor.y, bottom: anchor.y };
  const box = element.getBoundingClientRect();
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  const margin = 4;
  let top = r.bottom + margin;
  if (top + box.height > height - margin) top = Math.max(margin, r.top - margin - box.height);
  const left = Math.min(Math.max(margin, r.left), Math.max(margin, width - box.width - margin));
  const page = getComputedStyle(element).position === 'absolute';
  element.style.left = Math.round(left + (page ? window.scrollX : 0)) + 'px';
  element.style.top = Math.round(top + (page ? window.scrollY : 0)) + 'px';
}

// Where the user last pressed: messages of that action show there.
let lastPress = null;
document.addEventListener('pointerdown', (event) => { lastPress = { x: event.clientX, y: event.clientY }; }, true);
export function lastPressPoint() { return lastPress; }
