// The status line in the header, about every 5 s while the session shows:
// "/getStatus" (a text line: version, rate, login, API paused) and
// "/appStatus" (the exchange session); "Pause" and "Resume" of the API;
// the link to the control panel; and "/getActiveWindow", which tells
// whether another window owns the session, with a button that takes it over
// ("/setActiveWindow").
import { $, el, notice, show } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';

const state = { paused: false, known: false };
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

function drawLine(fields, session) {
  state.known = fields.has('APIPaused');
  state.paused = fields.get('APIPaused') === 'true';
  const loggedIn = session ? session === 'login' : fields.get('LoggedIn') === 'true';
  const parts = [loggedIn ? t('statusLoggedIn', 'Logged in') : t('statusLoggedOut', 'Logged out'),
    state.paused ? t('statusPaused', 'API paused') : t('statusRunning', 'API running')];
  if (fields.has('RPS')) parts.push(t('statusRate', 'Rate') + ' ' + fields.get('RPS') + '/s');
  const line = $('statusLine');
  line.textContent = parts.join(' \u00b7 ');
  line.classList.toggle('paused', state.paused);
  line.dataset.paused = state.paused ? 'true' : 'false';
  const button = $('pauseApi');
  button.textContent = state.paused ? t('resumeApi', 'Resume') : t('pauseApi', 'Pause');
  button.dataset.action = state.paused ? 'resume' : 'pause';
  button.disabled = !state.known;
}

// The notice is also set by the market polls, which carry the active
// window's id; the take-over button follows it.
function drawWindow(active) {
  show($('windowNotice'), active !== '' && active !== windowId());
}

async function refresh() {
  if ($('session').hidden) return;
  const [status, app, active] = await Promise.all([
    request('/getStatus'),
    request('/appStatus').catch(() => null),
    request('/getActiveWindow').catch(() => null),
  ]);
  drawLine(parseStatusLine(status.text), app ? app.value('loginStatus') : '');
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
  if (!stop) stop = poll(refresh, 5000);
  // Shown again after a login: read at once.
  new MutationObserver(() => { if (!$('session').hidden) refreshStatus(); })
    .observe($('session'), { attributes: true, attributeFilter: ['hidden'] });
}
