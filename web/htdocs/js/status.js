// The status line in the header: "/getStatus" (a text line: version, rate,
// login, API paused, book reads, exchange clock offset) every second as the
// server's heartbeat (no reply in time: the server-down banner, and the
// prices on screen count as stale), and about every 5 s while the session
// shows "/appStatus" (the exchange session); "Pause" and "Resume" of the API;
// the link to the control panel; and "/getActiveWindow", which tells
// whether another window owns the session, with a button that takes it over
// ("/setActiveWindow").
import { $, el, notice, show } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';
import { serverState } from './freshness.js';

const state = { paused: false, known: false, fields: new Map(), session: '', answering: true, expiredTold: false };
const BEAT_MS = 1000;          // the heartbeat's pause, and its deadline for a reply
const CLOCK_SHOWN_S = 5;       // an exchange clock further off than this is shown
let windowId = () => '';
let stop = null;

// "Version=6.0,RPS=7,LoggedIn=true,APIPaused=false" -> Map.
export function parseStatusLine(text) {
  const fields = new Map();
  for (const part of String(text).trim().split(',')) {
    const at = part.indexOf('=');
    if (at > 0) fields.set(part.slice(0, at), part.slice(at + 1));
  }
  return fields;
}

// The exchange's clock less this PC's, in whole seconds, when it is far
// enough off to matter; else null.
function clockOffset(fields) {
  const text = fields.get('ClockOffset');
  if (!/^[-+]?\d+$/.test(text || '')) return null;
  const seconds = Number(text);
  return Math.abs(seconds) > CLOCK_SHOWN_S ? seconds : null;
}

function drawLine() {
  if (!state.answering) {
    drawServerDown();
    return;
  }
  const { fields, session } = state;
  state.known = fields.has('APIPaused');
  state.paused = fields.get('APIPaused') === 'true';
  const failing = fields.get('BookReads') === 'failing';
  const loggedIn = session ? session === 'login' : fields.get('LoggedIn') === 'true';
  const expired = fields.get('Session') === 'expired';
  const parts = [expired ? t('statusSessionExpired', 'Session expired')
    : loggedIn ? t('statusLoggedIn', 'Logged in') : t('statusLoggedOut', 'Logged out'),
    state.paused ? t('statusPaused', 'API paused')
      : failing ? t('statusReadsFailing', 'Price reads failing') : t('statusRunning', 'API running')];
  if (fields.has('RPS')) parts.push(t('statusRate', 'Rate') + ' ' + fields.get('RPS') + '/s');
  const offset = clockOffset(fields);
  if (offset !== null) {
    parts.push(t('statusClock', 'Exchange clock') + ' ' + (offset > 0 ? '+' : '') + offset + ' s');
  }
  const line = $('statusLine');
  line.textContent = parts.join(' \u00b7 ');
  line.title = line.textContent;
  line.classList.remove('down');
  line.classList.toggle('paused', state.paused);
  line.classList.toggle('failing', failing);
  line.classList.toggle('clockOff', offset !== null);
  line.dataset.paused = state.paused ? 'true' : 'false';
  const button = $('pauseApi');
  button.textContent = state.paused ? t('resumeApi', 'Resume') : t('pauseApi', 'Pause');
  button.dataset.action = state.paused ? 'resume' : 'pause';
  button.disabled = !state.known;
}

// A server that does not answer tells nothing of the login or the API: the
// line says so until it answers again.
function drawServerDown() {
  const line = $('statusLine');
  if (!line) return;
  line.textContent = t('statusServerDown', 'Server not answering');
  line.title = line.textContent;
  line.classList.add('down');
  $('pauseApi').disabled = true;
}

// The notice is also set by the market polls, which carry the active
// window's id; the take-over button follows it.
function drawWindow(active) {
  show($('windowNotice'), active !== '' && active !== windowId());
}

// The heartbeat: whether the server answers, and its status line.
async function beat() {
  let status = null;
  try {
    status = await request('/getStatus', {}, { timeout: BEAT_MS, text: true });
  } catch (error) {
    status = null;
  }
  const answering = status !== null && status.status === 200;
  show($('serverDown'), !answering);
  state.answering = answering;
  if (!answering) {
    serverState(false, false);
    drawServerDown();
    return;
  }
  state.fields = parseStatusLine(status.text);
  serverState(true, state.fields.get('BookReads') === 'failing');
  if (!$('session').hidden) drawLine();
  // The exchange refused the session: told once, and the session logs off
  // (session.js), saying what the logout ended.
  const expired = state.fields.get('Session') === 'expired';
  if (expired && !state.expiredTold && !$('session').hidden) {
    document.dispatchEvent(new CustomEvent('ov-session-expired'));
  }
  state.expiredTold = expired;
}

async function refresh() {
  if ($('session').hidden) return;
  const [app, active] = await Promise.all([
    request('/appStatus').catch(() => null),
    request('/getActiveWindow').catch(() => null),
  ]);
  await beat();
  state.session = app ? app.value('loginStatus') : '';
  drawLine();
  if (active && active.errorCode === 0) drawWindow(active.value('uniqueId'));
}

async function pauseOrResume(button) {
  const path = state.paused ? '/resumeAPI' : '/pauseAPI';
  button.disabled = true;
  try {
    const reply = await request(path);
    if (reply.errorCode !== 0) notice(reply.errorText);
  } catch (error) {
    // the refusal is shown by the request's listener
  }
  await refresh().catch(() => {});
  button.disabled = !state.known;
}

async function takeOver(button) {
  button.disabled = true;
  try {
    const reply = await request('/setActiveWindow', { UniqueId: windowId() });
    if (reply.errorCode !== 0) notice(reply.errorText);
  } catch (error) {
    // the refusal is shown by the request's listener
  } finally {
    button.disabled = false;
  }
  await refresh().catch(() => {});
}

export function refreshStatus() { if (stop) stop.soon(); }

// `id` gives this window's id, the one its polls send as "UniqueId".
export function wireStatus(id) {
  windowId = id;
  const line = el('span', '\u2026', { id: 'statusLine', class: 'field', role: 'status' });
  const pause = el('button', t('pauseApi', 'Pause'), { type: 'button', id: 'pauseApi' });
  pause.disabled = true;
  pause.addEventListener('click', () => pauseOrResume(pause));
  const admin = el('a', t('controlPanel', 'Control panel'), { id: 'adminLink', href: 'admin',
    target: '_blank', rel: 'noopener', 'data-token': 'controlPanel' });
  const windowState = el('span', '', { id: 'windowState', class: 'field' });
  const take = el('button', t('takeOver', 'Use this window'), { type: 'button', id: 'takeOver',
    'data-token': 'takeOver' });
  take.addEventListener('click', () => takeOver(take));
  windowState.append(el('span', t('otherWindowShort', 'Another window is active'),
    { 'data-token': 'otherWindowShort' }), ' ', take);
  windowState.hidden = true;
  $('statusArea').replaceChildren(line, pause, admin, windowState);
  new MutationObserver(() => show(windowState, !$('windowNotice').hidden))
    .observe($('windowNotice'), { attributes: true, attributeFilter: ['hidden'] });
  if (!stop) {
    stop = poll(refresh, 5000);
    poll(beat, BEAT_MS);
  }
  // Shown again after a login: read at once.
  new MutationObserver(() => { if (!$('session').hidden) refreshStatus(); })
    .observe($('session'), { attributes: true, attributeFilter: ['hidden'] });
}
