// Login screen, header and the session: user, mode switch, training
// wallet, account status every 10 s, log out.
import { $, show, notice } from './dom.js';
import { request, poll } from './request.js';
import { t } from './texts.js';

const state = { user: '', mode: 'trading', stopStatus: null };

export function userName() { return state.user; }

export function mode() { return state.mode; }

// Mode, banner and switch from a reply's operatingMode and trainingWallet.
export function applySession(reply) {
  if (reply.has('operatingMode')) {
    state.mode = reply.value('operatingMode') === 'training' ? 'training' : 'trading';
    $('trainingSwitch').checked = state.mode === 'training';
    show($('trainingBanner'), state.mode === 'training');
    show($('walletBox'), state.mode === 'training');
  }
  if (reply.has('trainingWallet')) $('trainingWallet').textContent = walletText(reply.value('trainingWallet'));
}

// The wallet as money ("12.50"), whichever reply carries it: the reply to a
// wallet set writes it "12.500000".
function walletText(text) {
  const plain = text.trim();
  return /^-?\d+(\.\d+)?$/.test(plain) ? Number(plain).toFixed(2) : plain;
}

export function showLogin() {
  if (state.stopStatus) state.stopStatus();
  state.stopStatus = null;
  show($('session'), false);
  show($('appScreen'), false);
  show($('trainingBanner'), false);
  show($('loginScreen'), true);
  $('loginPassword').value = '';
  request('/isUsingTwoStep').then((reply) => {
    const on = reply.value('isUsingTwoStep') === 'yes';
    $('twoStepSwitch').checked = on;
    show($('codeRow'), on);
    if (reply.errorCode !== 0 && reply.errorText) notice(reply.errorText);  // the default, not read
  }).catch(() => {});
}

export function showSession(reply) {
  state.user = reply.value('username');
  $('user').textContent = state.user;
  applySession(reply);
  show($('loginScreen'), false);
  show($('session'), true);
  show($('appScreen'), true);
  if (!state.stopStatus) state.stopStatus = poll(accountStatus, 10000);
}

async function accountStatus() {
  const reply = await request('/getAccountStatus');
  if (reply.has('ukWallet')) $('balance').textContent = reply.value('ukWallet').trim();
  applySession(reply);  // in training it carries the wallet the simulator settles into
}

async function login(onLoggedIn) {
  const message = $('loginMessage');
  show(message, false);
  $('loginButton').disabled = true;
  const params = {
    Username: $('loginUser').value,
    Password: $('loginPassword').value,
    SecureCode: $('twoStepSwitch').checked ? $('loginCode').value : '',
    CountryCode: $('loginCountry').value,
  };
  $('loginPassword').value = '';
  $('loginCode').value = '';
  try {
    const reply = await request('/login', params, { method: 'POST' });
    if (reply.value('loginStatus') === 'loggedin') {
      await onLoggedIn(reply);
      return;
    }
    message.textContent = reply.value('userMessage') || reply.value('loginStatus') || t('loginFailed', 'Login failed.');
  } catch (error) {
    message.textContent = error.message;
  } finally {
    $('loginButton').disabled = false;
  }
  show(message, true);
}

// A switch clears every bet of the old mode on the server: the bet lists
// are drawn again from nothing rather than showing them until the next poll.
async function switchMode(onModeChanged) {
  const wanted = $('trainingSwitch').checked ? 'training' : 'trading';
  const before = state.mode;
  try {
    const reply = await request('/setOperatingMode', { operatingMode: wanted });
    if (reply.errorCode !== 0) notice(reply.errorText);
    applySession(reply);
    if (state.mode !== before) onModeChanged();
  } catch (error) {
    $('trainingSwitch').checked = state.mode === 'training';
  }
}

// The wallet as typed, a decimal comma read as the point ("5,5" is 5.5)
// where no thousands reading is possible; null for "1,000" and the like,
// which could be a thousand or one. The server takes only plain decimals.
export function walletAmount(text) {
  const plain = String(text).trim();
  if (/^\d{1,3}(,\d{3})+$/.test(plain)) return null;
  return plain.replace(/^(\d*),(\d+)$/, '$1.$2');
}

async function setWallet() {
  const amount = walletAmount($('walletInput').value);
  if (amount === null) {
    notice(t('walletComma', 'Write the amount with a decimal point: 1,000 could be a thousand or one.'));
    return;
  }
  try {
    const reply = await request('/setTrainingWallet', { trainingWallet: amount });
    if (reply.errorCode !== 0) notice(reply.errorText);
    applySession(reply);
    $('walletInput').value = '';
  } catch (error) {
    // the refusal is shown by the request's listener
  }
}

export function wireSession({ onLoggedIn, onLoggedOff, onModeChanged }) {
  $('loginForm').addEventListener('submit', (event) => {
    event.preventDefault();
    login(onLoggedIn);
  });
  $('twoStepSwitch').addEventListener('change', () => {
    const on = $('twoStepSwitch').checked;
    show($('codeRow'), on);
    request('/setUsingTwoStep', { isUsingTwoStep: on ? 'yes' : 'no' })
      .then((reply) => { if (reply.errorCode !== 0) notice(reply.errorText); })
      .catch(() => {});
  });
  $('trainingSwitch').addEventListener('change', () => switchMode(onModeChanged));
  $('walletSet').addEventListener('click', setWallet);
  $('logoff').addEventListener('click', () => logOff(onLoggedOff, false));
  document.addEventListener('ov-session-expired', () => logOff(onLoggedOff, true));
}

// Logs off (the user's click, or a session the exchange refused) and says
// what the logout ended: the armed tools and the positions they guarded.
async function logOff(onLoggedOff, expired) {
  onLoggedOff();
  let ended = '';
  try {
    const reply = await request('/logoff');
    if (reply.has('message')) ended = reply.value('message').trim();
  } catch (error) {
    // already logged out
  }
  const parts = expired ? [t('sessionExpired', 'Session expired.')] : [];
  if (ended) parts.push(ended);
  if (parts.length) notice(parts.join(' '), ended ? 60000 : 6000);
  showLogin();
}
