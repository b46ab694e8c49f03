// The tools drawer of the market screen (grid and ladder views): one panel
// per tool, filled from the presets of "/getTools" when the drawer opens.
// "Save" stores the preset with the open market, which makes stop loss,
// tick offset, fill or kill and chaser that market's defaults; "Start"
// sends the same with Submit=true after one confirmation, since each of
// those tools places bets on its own.
import { $, el, show } from './dom.js';
import { request } from './request.js';
import { t, applyTexts } from './texts.js';
import { currentMarket } from './market.js';
import { betsChanged } from './bets.js';
import { shownView } from './views.js';
import { onStakesChanged, switchText, switchOn } from './stake_settings.js';
import { PANELS, badField, operatorText, timerText } from './tools_panels.js';
import { wireWaitingTools } from './tools_waiting.js';

const panels = new Map();   // id -> { def, form, inputs: Map(name -> element), message, confirm }
let selected = PANELS[0].id;
let opened = false;
let loads = 0;              // the latest "/getTools" wins

// ---- fields -----------------------------------------------------------

function option(value, text) { return el('option', text, { value }); }

// A stored text none of the options holds is kept as an option of its own
// (as text) until the next fill, so that the panel shows what the preset holds.
function setChoice(select, value) {
  for (const extra of Array.from(select.options)) if (extra.dataset.stored) extra.remove();
  if (!Array.from(select.options).some((o) => o.value === value)) {
    const extra = option(value, value);
    extra.dataset.stored = 'true';
    select.append(extra);
  }
  select.value = value;
}

// The market's runners as the grid lists them (the grid is drawn for every
// view of the market screen).
function marketRunners() {
  return Array.from(document.querySelectorAll('#gridBody tr[data-runner]')).map((row) => ({
    key: row.dataset.runner,
    name: (row.querySelector('.runnerName') || row).textContent,
  }));
}

function fillRunners(select, field) {
  const keep = select.value;
  select.replaceChildren();
  if (field.all === null) select.append(option('', t('toolChooseRunner', 'choose a runner')));
  else select.append(option(field.all, t('allRunners', 'all')));
  for (const { key, name } of marketRunners()) select.append(option(key, name));
  if (Array.from(select.options).some((o) => o.value === keep)) select.value = keep;
}

function runnerValue(field, stored) {
  if (stored === 'all' || stored === '') return field.all === null ? '' : field.all;
  return stored;
}

function buildField(field) {
  const label = el('label', '', { class: 'toolField ' + field.kind });
  const caption = el('span', t(field.token, field.label), { 'data-token': field.token });
  let input;
  if (field.kind === 'flag') {
    input = el('input', '', { type: 'checkbox', name: field.name });
    label.append(input, ' ', caption);
    return { label, input };
  }
  if (field.kind === 'text') {
    input = el('input', '', { type: 'text', name: field.name, size: '6', autocomplete: 'off' });
  } else {
    input = el('select', '', { name: field.name });
    for (const [value, token, text] of field.options || []) {
      const entry = option(value, token ? t(token, text) : text);
      if (token) entry.setAttribute('data-token', token);
      input.append(entry);
    }
    if (field.kind === 'runner') fillRunners(input, field);
  }
  label.append(caption, ' ', input);
  return { label, input };
}

function setField(field, input, stored) {
  if (field.kind === 'flag') input.checked = stored === 'true';
  else if (field.kind === 'text') input.value = stored;
  else if (field.kind === 'choice') setChoice(input, field.normal(stored));
  else setChoice(input, runnerValue(field, stored));
}

function fieldValue(field, input) {
  if (field.kind === 'flag') return input.checked ? 'true' : 'false';
  return input.value;
}

// ---- one panel ----------------------------------------------------------

function values(panel) {
  const result = {};
  for (const field of panel.def.fields) {
    const value = fieldValue(field, panel.inputs.get(field.name));
    result[field.name] = field.check ? value.trim() : value;
  }
  return result;
}

// A number field holding no number of its kind: said, marked, focused.
function refuseBadInput(panel) {
  for (const input of panel.inputs.values()) input.classList.remove('invalid');
  const bad = badField(panel.def.fields, values(panel));
  if (!bad) return false;
  const { field, tooLarge } = bad;
  const input = panel.inputs.get(field.name);
  input.classList.add('invalid');
  input.focus();
  let why = t('toolNotANumber', 'not a number');
  if (tooLarge) why = t('toolTooLarge', 'too large');
  else if (field.check === 'integer') why = t('toolNotAWholeNumber', 'not a whole number');
  say(panel, t(field.token, field.label) + ': ' + why, true);
  return true;
}

function setBusy(panel, busy) {
  for (const button of panel.form.querySelectorAll('button')) button.disabled = busy;
}

function fill(panel, preset) {
  for (const field of panel.def.fields) {
    const stored = preset && preset.has(field.name) ? preset.get(field.name) : field.value;
    setField(field, panel.inputs.get(field.name), stored);
  }
}

function say(panel, text, error = false) {
  panel.message.textContent = text;
  panel.message.classList.toggle('error', error);
  show(panel.message, text !== '');
}

function runnerName(key) {
  if (key === '' || key === 'all') return t('allRunners', 'all');
  const found = marketRunners().find((r) => r.key === key);
  return found ? found.name : key;
}

// The one line a Start asks about: tool, runner or "all", stake, price, timer.
function summary(panel) {
  const v = values(panel);
  const def = panel.def;
  const parts = [t(def.token, def.label)];
  const p = (name) => v[name];
  const timer = (h, m, s, sign) => t('toolTimer', 'Timer') + ' ' + timerText(p(h), p(m), p(s)) + ' '
    + (p(sign) === '-' ? t('toolBeforeStart', 'before the start (-)') : t('toolAfterStart', 'after the start (+)'));
  if (def.start === 'field') {
    const x = def.id === 'backField' ? 'back' : 'lay';
    parts.push(runnerName(p(x + 'Runner')), t('stake', 'Stake') + ' ' + p(x + 'Amount'),
      t('price', 'Price') + ' ' + p(x + 'Price'),
      timer(x + 'TimerHours', x + 'TimerMinutes', x + 'TimerSeconds', x + 'PlusOrMinus'));
  } else if (def.start === 'dripFeed') {
    parts.push(runnerName(p('dfRunner')), p('dfBackOrLay'),
      t('toolSlice', 'Stake each') + ' ' + p('dfAmount'), t('toolTotal', 'Total stake') + ' ' + p('dfTotal'),
      t('toolEvery', 'Every (seconds)') + ' ' + p('dfSeconds'));
  } else if (def.start === 'autoHedge') {
    parts.push(runnerName(p('ahRunner')), timer('ahHour', 'ahMinute', 'ahSecond', 'ahPlusOrMinus'));
  } else {
    const x = def.id === 'oco' ? 'oco' : 'se';
    parts.push(runnerName(p(x + 'Runner')), p(x + 'BackOrLay'));
    for (const n of def.id === 'oco' ? [1, 2] : [1]) {
      const at = p(x + 'ShowPrice' + n) === 'true' ? p(x + 'Price' + n)
        : t('toolLtp', 'last traded') + ' ' + p(x + 'LTPPrice' + n);
      parts.push(t('stake', 'Stake') + ' ' + p(x + 'Amount' + n) + ' @ ' + at + ' '
        + t('toolWhen', 'when') + ' ' + operatorText(p(x + 'Operator' + n)) + ' ' + p(x + 'PriceCondition' + n));
    }
  }
  return parts.join(', ');
}

// Save, or Start (submit): the command with every field, the market (the
// open one, or for Start the one the question named) and, for Start,
// Submit=true. Only "/setToolBack" and "/setToolLay" answer anything but
// success; their refusal (ErrorCode 1 to 4) is shown as sent. The panel's
// buttons wait for the answer, so one click sends once.
async function send(panel, submit, market = currentMarket()) {
  if (refuseBadInput(panel)) return;
  const params = { ...values(panel) };
  if (market) Object.assign(params, { Exchange: market.exchange, Market: market.market });
  if (submit) params.Submit = 'true';
  say(panel, '');
  setBusy(panel, true);
  let reply;
  try {
    reply = await request(panel.def.command, params);
  } catch (error) {
    say(panel, error.message, true);
    return;
  } finally {
    setBusy(panel, false);
  }
  if (reply.errorCode !== 0) {
    say(panel, reply.errorText || String(reply.errorCode), true);
  } else {
    say(panel, submit ? t('toolStarted', 'Started.') : t('toolSaved', 'Saved.'));
  }
  if (submit) betsChanged();
}

// The stake fields a Start needs above 0 (a price of 0 may mean the last
// traded price to the server, so it is left to it).
function stakeFields(panel) {
  const def = panel.def;
  if (def.start === 'field') return [(def.id === 'backField' ? 'back' : 'lay') + 'Amount'];
  if (def.start === 'dripFeed') return ['dfAmount', 'dfTotal'];
  if (def.start === 'autoHedge') return [];
  const x = def.id === 'oco' ? 'oco' : 'se';
  return (def.id === 'oco' ? [1, 2] : [1]).map((n) => x + 'Amount' + n);
}

function askToStart(panel) {
  const def = panel.def;
  const runnerField = def.fields.find((f) => f.kind === 'runner');
  show(panel.confirm, false);
  if (!currentMarket()) {
    say(panel, t('toolNoMarket', 'Open a market first.'), true);
    return;
  }
  if (runnerField && runnerField.all === null && panel.inputs.get(runnerField.name).value === '') {
    say(panel, t('toolNeedsRunner', 'Choose a runner first.'), true);
    return;
  }
  if (refuseBadInput(panel)) return;
  const v = values(panel);
  if (stakeFields(panel).some((name) => !(Number(v[name]) > 0))) {
    say(panel, t('toolNeedsStake', 'Give a stake above 0 first.'), true);
    return;
  }
  say(panel, '');
  // The answer starts the tool on the market the question was about.
  panel.asked = currentMarket();
  panel.question.textContent = (panel.asked.name ? panel.asked.name + ': ' : '') + summary(panel) + '?';
  show(panel.confirm, true);
  panel.confirmButton.focus();
}

function buildPanel(def) {
  const form = el('form', '', { class: 'toolPanel', id: 'tool-' + def.id, 'data-tool': def.id,
    autocomplete: 'off' });
  form.append(el('h4', t(def.token, def.label), { 'data-token': def.token }));
  const inputs = new Map();
  let grid = el('div', '', { class: 'toolFields' });
  form.append(grid);
  for (const field of def.fields) {
    if (field.row) {
      grid = el('div', '', { class: 'toolFields' });
      grid.append(el('span', t(field.row.token, field.row.label), { class: 'toolRow', 'data-token': field.row.token }));
      form.append(grid);
    }
    const { label, input } = buildField(field);
    inputs.set(field.name, input);
    grid.append(label);
  }
  const actions = el('div', '', { class: 'toolActions' });
  const save = el('button', t('toolSave', 'Save'), { type: 'submit', class: 'toolSave', 'data-token': 'toolSave' });
  actions.append(save);
  const panel = { def, form, inputs };
  if (def.start) {
    const start = el('button', t('toolStart', 'Start'), { type: 'button', class: 'toolStart',
      'data-token': 'toolStart' });
    start.addEventListener('click', () => askToStart(panel));
    actions.append(start);
    panel.confirm = el('div', '', { class: 'toolConfirm', hidden: '' });
    panel.question = el('span', '', { class: 'toolQuestion' });
    panel.confirmButton = el('button', t('toolConfirm', 'Start it'), { type: 'button', class: 'toolYes',
      'data-token': 'toolConfirm' });
    const no = el('button', t('cancel', 'Cancel'), { type: 'button', class: 'toolNo', 'data-token': 'cancel' });
    panel.confirmButton.addEventListener('click', () => {
      show(panel.confirm, false);
      if (currentMarket() !== panel.asked) {
        say(panel, t('toolMarketChanged', 'Another market is open now: nothing was started.'), true);
        return;
      }
      send(panel, true, panel.asked);
    });
    no.addEventListener('click', () => show(panel.confirm, false));
    panel.confirm.append(panel.question, ' ', panel.confirmButton, ' ', no);
  }
  form.append(actions);
  if (panel.confirm) form.append(panel.confirm);
  panel.message = el('p', '', { class: 'toolMessage', hidden: '' });
  form.append(panel.message);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (panel.confirm) show(panel.confirm, false);
    send(panel, false);
  });
  // A change after the question was asked asks again.
  form.addEventListener('input', () => { if (panel.confirm) show(panel.confirm, false); });
  return panel;
}

// ---- the drawer -----------------------------------------------------------

function selectPanel(id) {
  selected = id;
  for (const [key, panel] of panels) show(panel.form, key === id);
  for (const tab of document.querySelectorAll('#toolTabs button')) {
    tab.classList.toggle('selected', tab.dataset.tool === id);
  }
}

// The presets of "/getTools" by root element; a reply that cannot be read
// leaves every panel at its defaults.
async function loadPresets() {
  const load = ++loads;
  // Set once this load has filled the panels (a drawer opened shows the presets then).
  delete $('toolsBody').dataset.presets;
  let reply;
  try {
    reply = await request('/getTools');
  } catch (error) {
    reply = null;
  }
  if (load !== loads) return;
  const root = reply && reply.parsed ? reply.doc.documentElement : null;
  for (const panel of panels.values()) {
    const element = root ? Array.from(root.children).find((c) => c.tagName === panel.def.element) : null;
    const preset = element ? new Map(Array.from(element.children).map((c) => [c.tagName, c.textContent])) : null;
    fill(panel, preset);
    say(panel, '');
    if (panel.confirm) show(panel.confirm, false);
  }
  if (reply && !reply.parsed) say(panels.get(selected), t('toolPresetsUnreadable', 'The stored presets could not be read.'), true);
  else if (reply && reply.errorCode !== 0 && reply.errorText) say(panels.get(selected), reply.errorText, true);
  $('toolsBody').dataset.presets = 'loaded';
}

function refreshRunners() {
  for (const panel of panels.values()) {
    for (const field of panel.def.fields) {
      if (field.kind === 'runner') fillRunners(panel.inputs.get(field.name), field);
    }
  }
}

async function setOpen(open) {
  opened = open;
  show($('toolsBody'), open);
  $('toolsToggle').classList.toggle('selected', open);
  if (open) await loadPresets();
}

// The drawer shows with the grid and the ladders, not with the event screen.
function followView() { show($('toolsDrawer'), shownView() !== 'event' && $('eventView').hidden); }

export function wireTools() {
  const drawer = $('toolsDrawer');
  const toggle = el('button', t('tools', 'Tools'), { type: 'button', id: 'toolsToggle', 'data-token': 'tools' });
  const tabs = el('div', '', { id: 'toolTabs' });
  const body = el('div', '', { id: 'toolsBody', hidden: '' });
  for (const def of PANELS) {
    const tab = el('button', t(def.token, def.label), { type: 'button', 'data-tool': def.id, 'data-token': def.token });
    tab.addEventListener('click', () => selectPanel(def.id));
    tabs.append(tab);
    const panel = buildPanel(def);
    panels.set(def.id, panel);
    body.append(panel.form);
    fill(panel, null);
  }
  body.prepend(tabs);
  drawer.replaceChildren(toggle, body);
  toggle.addEventListener('click', () => setOpen(!opened));
  selectPanel(selected);
  new MutationObserver(refreshRunners).observe($('gridBody'), { childList: true });
  new MutationObserver(followView).observe($('eventView'), { attributes: true, attributeFilter: ['hidden'] });
  followView();
  // The drawer starts closed: open above the ladders it left room for two
  // of their rows. The stake settings' "openTools" opens or closes it each
  // time they are read after the page's first reading (the user's toggle
  // holds until then).
  let firstReading = true;
  onStakesChanged((kind) => {
    if (kind !== 'loaded' || switchText('openTools') === '') return;
    if (firstReading) {
      firstReading = false;
      return;
    }
    if (switchOn('openTools') !== opened) setOpen(switchOn('openTools'));
  });
  applyTexts(drawer);
  wireWaitingTools();
}
