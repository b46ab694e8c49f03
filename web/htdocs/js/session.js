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
  if (reply.has('trainingWallet')) $('trainingWallet').textContent = reply.value('trainingWallet').trim();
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

async function switchMode() {
  const wanted = $('trainingSwitch').checked ? 'training' : 'trading';
  try {
    const reply = await request('/setOperatingMode', { operatingMode: wanted });
    if (reply.errorCode !== 0) notice(reply.errorText);
    applySession(reply);
  } catch (error) {
    $('trainingSwitch').checked = state.mode === 'training';
  }
}

async function setWallet() {
  try {
    const reply = await request('/setTrainingWallet', { trainingWallet: $('walletInput').value });
    applySession(reply);
    $('walletInput').value = '';
  } catch (error) {
    // the refusal is shown by the request's listener
  }
}

export function wireSession({ onLoggedIn, onLoggedOff }) {
  $('loginForm').addEventListener('submit', (event) => {
    event.preventDefault();
    login(onLoggedIn);
  });
  $('twoStepSwitch').addEventListener('change', () => {
    const on = $('twoStepSwitch').checked;
    show($('codeRow'), on);
    request('/setUsingTwoStep', { isUsingTwoStep: on ? 'yes' : 'no' }).catch(() => {});
  });
  $('trainingSwitch').addEventListener('change', switchMode);
  $('walletSet').addEventListener('click', setWallet);
  $('logoff').addEventListener('click', async () => {
    onLoggedOff();
    try {
      await request('/logoff');
    } catch (error) {
      // already logged out
    }
    showLogin();
  });
}
