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

// Shows `text` in the notice bar for a while.
let noticeTimer = null;
export function notice(text, ms = 6000) {
  const bar = $('notice');
  bar.textContent = text;
  bar.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { bar.hidden = true; }, ms);
}
