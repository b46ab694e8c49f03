// The market screen's views (the grid, the ladders, the event): one is
// shown and polled at a time, so a screen runs one market poll. Each view
// registers its element, its switch button's text and start(open), which
// begins its polls for the open market and returns their stopper, and may
// register closed(open), told when it is shown on a market whose polls
// stopped because it closed.
import { $, el, show } from './dom.js';
import { t } from './texts.js';

const views = new Map();  // name -> { element, button, start, closed }
let shownName = 'grid';
let running = null;       // { name, stop }
let market = null;
let stopped = null;       // the market whose polls stopped, until another opens

export function addView(name, { element, token, label, start, closed }) {
  const button = el('button', t(token, label), { type: 'button', class: 'viewSwitch',
    'data-view': name, 'data-token': token });
  button.addEventListener('click', () => showView(name));
  $('screenSwitch').append(button);
  views.set(name, { element, button, start, closed });
  show(element, name === shownName);
  button.classList.toggle('selected', name === shownName);
}

function stopRunning() {
  if (running) running.stop();
  running = null;
}

export function shownView() { return shownName; }

// Shows `name` and, with a market open, starts its polls after stopping
// the last view's; on a market stopped as closed, tells the view so.
export function showView(name) {
  if (!views.has(name)) return;
  stopRunning();
  shownName = name;
  for (const [key, view] of views) {
    show(view.element, key === name);
    view.button.classList.toggle('selected', key === name);
  }
  const view = views.get(name);
  if (market) running = { name, stop: view.start(market) || (() => {}) };
  else if (stopped && stopped.closed && view.closed) view.closed(stopped);
}

export function startViews(open) {
  market = open;
  stopped = null;
  showView(shownName);
}

export function stopViews() {
  stopRunning();
  stopped = market || stopped;
  market = null;
}
