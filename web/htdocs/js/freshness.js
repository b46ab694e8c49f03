// How old the prices on screen are. Each price view keeps a tracker that
// it tells of every poll reply it drew; the status heartbeat (status.js)
// tells whether the server answers and whether its book reads fail. A view
// whose last book is older than STALE_MS greys out, says how old it is, and
// refuses one-click bets until fresh prices arrive.
import { el } from './dom.js';
import { t } from './texts.js';

export const STALE_MS = 3000;
const CHECK_MS = 250;

const server = { answering: true, readsFailing: false, failingFrom: 0 };

// From the heartbeat: `answering` false when "/getStatus" got no reply in
// time; `readsFailing` from its "BookReads" field. The server calls the reads
// failing once none has succeeded for STALE_MS, so the book is older than that.
export function serverState(answering, readsFailing) {
  server.answering = answering;
  if (!answering) return;
  if (readsFailing && !server.readsFailing) server.failingFrom = performance.now() - STALE_MS;
  server.readsFailing = readsFailing;
}

export function serverAnswering() { return server.answering; }

// When each view's element last drew a book. A view shown again still
// shows the prices it drew then: its new tracker starts from that age.
const drawnAt = new WeakMap();

// The view's prices were cleared (another market): nothing old is shown.
export function forgetFreshness(element) { drawnAt.delete(element); }

// A tracker of the view shown in `element`; its badge goes into `element`.
// book(): a reply with the view's prices was drawn. stale(): whether its
// prices are too old to click on. stop(): the view closed.
export function trackFreshness(element) {
  let last = drawnAt.has(element) ? drawnAt.get(element) : performance.now();
  const badge = el('div', '', { class: 'staleBadge', role: 'status', hidden: '' });
  element.append(badge);
  const age = () => {
    const from = server.readsFailing ? Math.min(last, server.failingFrom) : last;
    return performance.now() - from;
  };
  const stale = () => age() > STALE_MS;
  const draw = () => {
    const old = stale();
    element.classList.toggle('stale', old);
    badge.hidden = !old;
    if (!old) return;
    const seconds = Math.floor(age() / 1000);
    const why = !server.answering ? t('staleServer', 'the server does not answer')
      : server.readsFailing ? t('staleReads', 'the exchange does not answer the price reads')
        : t('staleNoReply', 'no fresh prices');
    badge.textContent = t('staleAge', 'Prices') + ' ' + seconds + ' s ' + t('staleOld', 'old') + ': ' + why
      + '. ' + t('staleOneClick', 'One-click betting is off until fresh prices arrive.');
  };
  const timer = setInterval(draw, CHECK_MS);
  draw();
  return {
    book() {
      last = performance.now();
      drawnAt.set(element, last);
      draw();
    },
    stale,
    age,
    stop() {
      clearInterval(timer);
      element.classList.remove('stale');
      badge.remove();
    },
  };
}

// The refusal a bet gets on prices whose poll has stopped (another market
// is opening): they may look fresh, but nothing follows them any more.
export function unfollowedRefusal() {
  return t('pricesUnfollowed', 'These prices are no longer followed: no bet is taken on them.');
}

// The refusal a one-click bet on stale prices gets.
export function staleRefusal(tracker) {
  return t('staleRefused', 'Prices are') + ' ' + Math.floor(tracker.age() / 1000) + ' s '
    + t('staleRefusedOld', 'old: one-click betting is off until fresh prices arrive.');
}
