// The menu filters: which exchanges and racing countries the menu lists
// and which exchange the next race may come from. Read with "/getFilters";
// stored with "/setFilters" as a text built here from the switches alone
// (the server stores whatever it is sent), then the menu is read again.
import { $, el, show } from './dom.js';
import { request } from './request.js';
import { t } from './texts.js';
import { userName } from './session.js';

// The 18 flags in the order the filters text holds them: name, group,
// token and English text.
export const FILTERS = [
  ['includeAusExchange', 'exchanges', 'filterAusExchange', 'Australian exchange'],
  ['includeUKExchange', 'exchanges', 'filterUKExchange', 'UK exchange'],
  ['nextHorseRaceIncludeAus', 'nextRace', 'filterNextAus', 'Australian exchange'],
  ['nextHorseRaceIncludeUK', 'nextRace', 'filterNextUK', 'UK exchange'],
  ['includeUKHorseRacing', 'racing', 'filterUK', 'United Kingdom'],
  ['includeIREHorseRacing', 'racing', 'filterIRE', 'Ireland'],
  ['includeFRAHorseRacing', 'racing', 'filterFRA', 'France'],
  ['includeGERHorseRacing', 'racing', 'filterGER', 'Germany'],
  ['includeITAHorseRacing', 'racing', 'filterITA', 'Italy'],
  ['includeUAEHorseRacing', 'racing', 'filterUAE', 'United Arab Emirates'],
  ['includeTURHorseRacing', 'racing', 'filterTUR', 'Turkey'],
  ['includeSGHorseRacing', 'racing', 'filterSG', 'Singapore'],
  ['includeSWEHorseRacing', 'racing', 'filterSWE', 'Sweden'],
  ['includeUSHorseRacing', 'racing', 'filterUS', 'United States'],
  ['includeAUSHorseRacing', 'racing', 'filterAUS', 'Australia'],
  ['includeNZLHorseRacing', 'racing', 'filterNZL', 'New Zealand'],
  ['includeRSAHorseRacing', 'racing', 'filterRSA', 'South Africa'],
  ['includeAllHorseRacing', 'racing', 'filterAll', 'All racing'],
];

const GROUPS = [['exchanges', 'filterExchanges', 'Exchanges in the menu'],
  ['nextRace', 'filterNextRace', 'Next race from'], ['racing', 'filterRacing', 'Horse racing from']];

let reloadMenu = async () => {};
let busy = false;
let saveEnded = null;   // resolves when the save under way has ended

// The filters text of the switches: "<filters>", each flag's element
// holding "true" or "false", "</filters>".
export function filtersText(values) {
  return '<filters>' + FILTERS.map(([name]) => `<${name}>${values.get(name) ? 'true' : 'false'}</${name}>`).join('')
    + '</filters>';
}

function message(text, isError) {
  const line = $('filtersMessage');
  line.textContent = text;
  line.classList.toggle('error', isError);
  show(line, text !== '');
}

// What the server applies when the stored text is not a filters text.
const DEFAULTS = new Map(FILTERS.map(([name]) => [name, name !== 'includeAllHorseRacing']));

function drawForm(reply) {
  const form = $('filtersForm');
  const groups = GROUPS.map(([group, token, text]) => {
    const fieldset = el('fieldset', '', { 'data-group': group });
    fieldset.append(el('legend', t(token, text), { 'data-token': token }));
    return fieldset;
  });
  for (const [name, group, token, text] of FILTERS) {
    const box = el('input', '', { type: 'checkbox', 'data-filter': name });
    // As the server reads it: exactly "true" is on; a text that does not
    // parse leaves its defaults in force.
    box.checked = reply.parsed ? reply.value(name).trim() === 'true' : DEFAULTS.get(name);
    const label = el('label', '', { class: 'switch' });
    label.append(box, ' ', el('span', t(token, text), { 'data-token': token }));
    groups[GROUPS.findIndex(([g]) => g === group)].append(label);
  }
  const save = el('button', t('save', 'Save'), { type: 'submit', id: 'filtersSave', 'data-token': 'save' });
  const line = el('p', '', { id: 'filtersMessage', class: 'message' });
  line.hidden = true;
  form.replaceChildren(...groups, save, line);
  if (!reply.parsed) message(t('filtersUnreadable', 'The stored filters could not be read: the menu uses these defaults.'), true);
}

// The server's mark on defaults it answers because it could not read the
// stored filters.
const NOT_READ = -2;

async function openFilters() {
  const form = $('filtersForm');
  $('filtersButton').setAttribute('aria-expanded', 'true');
  show(form, true);
  // A save under way ends first, in the form it came from; the read then
  // sees what it stored.
  while (saveEnded) await saveEnded;
  if (form.hidden) return;
  form.replaceChildren(el('p', t('loading', 'Loading\u2026')));
  try {
    const reply = await request('/getFilters', { Username: userName() });
    if (reply.parsed && reply.errorCode === NOT_READ && reply.has('filters')) {
      // The defaults, shown as such: not the stored filters, so not stored from here.
      drawForm(reply);
      $('filtersSave').disabled = true;
      message(reply.errorText, true);
      return;
    }
    if (reply.parsed && reply.errorCode !== 0) {
      form.replaceChildren(el('p', reply.errorText, { class: 'error' }));
      return;
    }
    drawForm(reply);
  } catch (error) {
    form.replaceChildren(el('p', error.message, { class: 'error' }));
  }
}

function closeFilters() {
  $('filtersButton').setAttribute('aria-expanded', 'false');
  show($('filtersForm'), false);
}

async function saveFilters() {
  if (busy) return;
  const values = new Map();
  for (const box of $('filtersForm').querySelectorAll('[data-filter]')) values.set(box.dataset.filter, box.checked);
  if (values.size !== FILTERS.length) return;
  busy = true;
  let ended;
  saveEnded = new Promise((resolve) => { ended = resolve; });
  $('filtersSave').disabled = true;
  message('', false);
  try {
    const reply = await request('/setFilters', { Username: userName(), Filters: filtersText(values) });
    if (reply.errorCode !== 0) {
      message(reply.errorText, true);
      return;
    }
    message(t('filtersSaved', 'Saved: the menu follows them.'), false);
    await reloadMenu();
  } catch (error) {
    message(error.message, true);
  } finally {
    busy = false;
    $('filtersSave').disabled = false;
    saveEnded = null;
    ended();
  }
}

// onSaved: reads the menu again (its place kept).
export function wireFilters(onSaved) {
  reloadMenu = onSaved;
  const button = el('button', t('filters', 'Filters'), { type: 'button', id: 'filtersButton',
    'data-token': 'filters', 'aria-expanded': 'false' });
  const form = el('form', '', { id: 'filtersForm', autocomplete: 'off' });
  form.hidden = true;
  button.addEventListener('click', () => (form.hidden ? openFilters() : closeFilters()));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    saveFilters();
  });
  $('menuFilters').append(button, form);
}
