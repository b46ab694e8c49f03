// The stake sets editor: the five sets' names and eight buttons each, and
// the 26 display switches, read from the shared stake settings and stored
// whole with "/setGlobalStakes". Opened from the header; the page follows
// the stored switches once the save has been read back.
import { $, el, show } from './dom.js';
import { t } from './texts.js';
import {
  BUTTON_COUNT, SET_COUNT, SWITCHES, loadStakes, onStakesChanged, saveStakes, stakeSets, stakesLoaded, switchText,
} from './stake_settings.js';

const SET_MEANINGS = [['stakeMeaning0', 'Stake'], ['stakeMeaning1', 'Liability'], ['stakeMeaning2', 'Ticks'],
  ['stakeMeaning3', 'Hedged ticks'], ['stakeMeaning4', 'Percent of the bank']];

// The panels: each has a "show" and an "open" switch.
const PANELS = [
  ['Tools', 'panelTools', 'Tools'], ['UnmatchedBets', 'unmatchedBets', 'Unmatched bets'],
  ['MatchedBets', 'matchedBets', 'Matched bets'], ['PL', 'profitAndLoss', 'Profit and loss'],
  ['SP', 'panelSP', 'Starting price'], ['RunnerGraph', 'panelRunnerGraph', 'Runner graph'],
  ['MarketInfo', 'panelMarketInfo', 'Market information'], ['Rules', 'panelRules', 'Rules'],
];

// The other switches: name, kind ('check', or a list of [value, token,
// text] choices, or 'ticks'), token and English text.
const OTHERS = [
  ['netRight', 'check', 'switchNetRight', 'Net position on the right'],
  ['keepInPlay', 'check', 'switchKeepInPlay', 'New bets keep in play'],
  ['colourStatus', 'check', 'switchColourStatus', 'Colour the market status'],
  ['stakeLiability', [['S', 'showStake', 'Stake'], ['L', 'showLiability', 'Liability']],
    'switchStakeLiability', 'Bets show'],
  ['soundStatus', 'check', 'switchSound', 'Alert sounds'],
  ['ladderAutoCentre', 'check', 'switchAutoCentre', 'Ladders recentre on the last traded price'],
  ['ladderReversed', 'check', 'switchReversed', 'Ladders reversed'],
  ['ladderUnmatchedColumn', [['H', 'unmatchedHedged', 'Hedged profit'], ['P', 'unmatchedPosition', 'Position'],
    ['N', 'unmatchedNone', 'Nothing']], 'switchUnmatchedColumn', 'Ladders\' own money column shows'],
  ['rightTicks', 'ticks', 'switchRightTicks', 'Ticks a ladder scroll step moves'],
  ['betfairAPIDefault', 'check', 'switchApiDefault', 'Exchange interface default'],
];

const DEFAULTS = new Map(SWITCHES);

// Stored text of a switch; its default when none is stored.
function stored(name) {
  const text = switchText(name);
  return text === '' ? DEFAULTS.get(name) : text;
}

function checkbox(name) {
  const box = el('input', '', { type: 'checkbox', 'data-switch': name });
  box.checked = stored(name) === 'true';
  return box;
}

function labelled(control, token, text) {
  const label = el('label', '', { class: 'switch' });
  label.append(control, ' ', el('span', t(token, text), { 'data-token': token }));
  return label;
}

function setsTable() {
  const table = el('table', '', { id: 'stakeSetsTable' });
  const head = el('tr');
  head.append(el('th', t('stakeSetName', 'Name'), { 'data-token': 'stakeSetName' }),
    el('th', t('stakeSetMeaning', 'Amounts are'), { 'data-token': 'stakeSetMeaning' }));
  for (let b = 1; b <= BUTTON_COUNT; ++b) head.append(el('th', String(b)));
  table.append(head);
  const sets = stakeSets();
  for (let s = 0; s < SET_COUNT; ++s) {
    const set = sets[s] || { name: '', slots: [] };
    const row = el('tr', '', { 'data-set': String(s) });
    const name = el('input', '', { type: 'text', class: 'setName', size: '16', maxlength: '60' });
    name.value = set.name;
    const cell = el('td');
    cell.append(name);
    const [token, text] = SET_MEANINGS[s];
    row.append(cell, el('td', t(token, text), { class: 'meaning' }));
    for (let b = 0; b < BUTTON_COUNT; ++b) {
      const input = el('input', '', { type: 'text', class: 'setButton', inputmode: 'decimal', size: '5',
        maxlength: '12', 'data-button': String(b) });
      input.value = (set.slots || [])[b] ?? '';
      const buttonCell = el('td');
      buttonCell.append(input);
      row.append(buttonCell);
    }
    table.append(row);
  }
  return table;
}

function panelsTable() {
  const table = el('table', '', { id: 'panelSwitches' });
  const head = el('tr');
  head.append(el('th', t('panel', 'Panel'), { 'data-token': 'panel' }),
    el('th', t('panelShow', 'Show'), { 'data-token': 'panelShow' }),
    el('th', t('panelOpen', 'Open'), { 'data-token': 'panelOpen' }));
  table.append(head);
  for (const [key, token, text] of PANELS) {
    const row = el('tr');
    const showCell = el('td');
    showCell.append(checkbox('show' + key));
    const openCell = el('td');
    openCell.append(checkbox('open' + key));
    row.append(el('td', t(token, text)), showCell, openCell);
    table.append(row);
  }
  return table;
}

function otherSwitches() {
  const list = el('div', '', { id: 'otherSwitches' });
  for (const [name, kind, token, text] of OTHERS) {
    let control;
    if (kind === 'check') {
      control = checkbox(name);
    } else if (kind === 'ticks') {
      control = el('input', '', { type: 'number', min: '1', max: '100', step: '1', 'data-switch': name });
      control.value = stored(name);
    } else {
      control = el('select', '', { 'data-switch': name });
      const value = stored(name);
      const choices = kind.map(([v, tk, tx]) => el('option', t(tk, tx), { value: v }));
      // A stored value the list lacks is kept as it is.
      if (!kind.some(([v]) => v === value)) choices.push(el('option', value, { value }));
      control.append(...choices);
      control.value = value;
    }
    list.append(labelled(control, token, text));
  }
  return list;
}

function message(text, isError) {
  const line = $('stakesMessage');
  line.textContent = text;
  line.classList.toggle('error', isError);
  show(line, text !== '');
}

function draw() {
  const editor = $('stakesEditor');
  const title = el('h2', t('stakesEditor', 'Stake sets and display'), { 'data-token': 'stakesEditor' });
  const form = el('form', '', { id: 'stakesForm', autocomplete: 'off', novalidate: '' });
  form.append(el('h3', t('stakeSets', 'Stake sets'), { 'data-token': 'stakeSets' }), setsTable(),
    el('h3', t('panels', 'Panels'), { 'data-token': 'panels' }), panelsTable(),
    el('h3', t('displaySwitches', 'Display'), { 'data-token': 'displaySwitches' }), otherSwitches());
  const save = el('button', t('save', 'Save'), { type: 'submit', id: 'stakesSave', 'data-token': 'save' });
  const close = el('button', t('close', 'Close'), { type: 'button', id: 'stakesClose', 'data-token': 'close' });
  close.addEventListener('click', () => openEditor(false));
  const line = el('p', '', { id: 'stakesMessage', class: 'message' });
  line.hidden = true;
  form.append(save, ' ', close, line);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    submit();
  });
  editor.replaceChildren(title, form);
}

// A button is empty or a number above 0; a set with buttons needs a name.
function readForm() {
  const sets = [];
  for (const row of $('stakeSetsTable').querySelectorAll('tr[data-set]')) {
    const name = row.querySelector('.setName').value.trim();
    const slots = Array.from(row.querySelectorAll('.setButton'), (input) => input.value.trim());
    // An empty row (no name, no buttons) is stored empty, as sets missing
    // from the stored text show.
    if (name === '' && slots.some((v) => v !== ''))
      throw new Error(t('stakeSetNeedsName', 'A stake set with buttons needs a name.'));
    for (const value of slots) {
      if (value !== '' && !(/^\d+(\.\d+)?$/.test(value) && Number(value) > 0))
        throw new Error(t('stakeButtonNumber', 'A stake button holds a number above 0:') + ' ' + value);
    }
    sets.push({ name, slots });
  }
  const switches = new Map();
  for (const control of $('stakesForm').querySelectorAll('[data-switch]')) {
    const name = control.dataset.switch;
    if (control.type === 'checkbox') {
      switches.set(name, control.checked ? 'true' : 'false');
    } else if (control.type === 'number') {
      if (!/^\d+$/.test(control.value) || Number(control.value) < 1 || Number(control.value) > 100)
        throw new Error(t('ticksNumber', 'A ladder scroll step is a whole number of ticks from 1 to 100.'));
      switches.set(name, String(Number(control.value)));
    } else {
      switches.set(name, control.value);
    }
  }
  return { sets, switches };
}

let saving = false;

async function submit() {
  if (saving) return;
  let form;
  try {
    form = readForm();
  } catch (error) {
    message(error.message, true);
    return;
  }
  saving = true;
  $('stakesSave').disabled = true;
  message('', false);
  try {
    const reply = await saveStakes(form.sets, form.switches);
    if (reply.errorCode !== 0) message(reply.errorText, true);
    else {
      draw();
      message(t('stakesSaved', 'Saved.'), false);
    }
  } catch (error) {
    message(error.message, true);
  } finally {
    saving = false;
    if ($('stakesSave')) $('stakesSave').disabled = false;
  }
}

// Until the stored sets have been read there is no form: one saved then
// would store the empty sets it showed. The read's 'loaded' draws it.
function drawUnread() {
  const editor = $('stakesEditor');
  const line = el('p', t('loading', 'Loading\u2026'), { id: 'stakesMessage', class: 'message' });
  editor.replaceChildren(el('h2', t('stakesEditor', 'Stake sets and display'), { 'data-token': 'stakesEditor' }),
    line);
  loadStakes().catch((error) => {
    if (!stakesLoaded() && editor.contains(line)) message(error.message, true);
  });
}

function openEditor(open) {
  if (open && !stakesLoaded()) {
    drawUnread();
  } else if (open) {
    draw();
    message('', false);
  }
  show($('stakesEditor'), open);
  $('stakesButton').classList.toggle('selected', open);
}

export function wireStakesEditor() {
  const button = el('button', t('stakesButton', 'Stake sets'), { type: 'button', id: 'stakesButton',
    'data-token': 'stakesButton' });
  button.addEventListener('click', () => openEditor($('stakesEditor').hidden));
  $('settingsArea').append(button);
  // Stored elsewhere (another window) while open: an editor left untouched
  // shows the new values; one being edited keeps the user's.
  onStakesChanged((kind) => {
    if (kind === 'loaded' && !$('stakesEditor').hidden && !saving
      && !$('stakesEditor').contains(document.activeElement)) draw();
  });
}
