// The stake set chooser: which of the five sets of "/getGlobalStakes" the
// stake buttons come from, what its amounts mean (the server reads the
// amount by the set's index, sent as "StakeSetIndex"), the selected amount
// and the operating mode. One-click screens place without asking, so the
// user sees all three at all times. Any number of choosers may be placed;
// each follows the shared selection of stake_settings.js.
import { $, el } from './dom.js';
import { t } from './texts.js';
import { mode } from './session.js';
import { onStakesChanged, selectStakeSet, selectedStake, stakeSets, setLabel } from './stake_settings.js';

// What an amount of the set at each index is.
const MEANINGS = [
  ['stakeMeaning0', 'Stake'],
  ['stakeMeaning1', 'Liability'],
  ['stakeMeaning2', 'Ticks'],
  ['stakeMeaning3', 'Hedged ticks'],
  ['stakeMeaning4', 'Percent of the bank'],
];

export function stakeMeaning(index) {
  const [token, fallback] = MEANINGS[index] || MEANINGS[0];
  return t(token, fallback);
}

const choosers = [];  // { container, select, meaning, amount, mode }

function modeText(now) {
  return now === 'training' ? t('modeTraining', 'Training') : t('modeTrading', 'Trading');
}

function refresh(chooser) {
  const sets = stakeSets();
  const { index, amount } = selectedStake();
  const text = (set, i) => (setLabel(set.name) === stakeMeaning(i) ? stakeMeaning(i)
    : setLabel(set.name) + ' \u2014 ' + stakeMeaning(i));
  const options = sets.map((set, i) => el('option', text(set, i),
    { value: String(i), 'data-meaning': stakeMeaning(i) }));
  // Rebuilt only when the sets changed, so an open list is not disturbed.
  const texts = options.map((o) => o.textContent).join('\n');
  if (chooser.select.dataset.texts !== texts) {
    chooser.select.replaceChildren(...options);
    chooser.select.dataset.texts = texts;
  }
  chooser.select.value = String(index);
  chooser.select.disabled = sets.length === 0;
  chooser.meaning.textContent = sets.length ? stakeMeaning(index) : '';
  chooser.amount.textContent = amount;
  const now = mode();
  chooser.mode.textContent = modeText(now);
  chooser.mode.dataset.mode = now;
  chooser.container.dataset.stakeSet = String(index);
  chooser.container.dataset.amount = amount;
}

function refreshAll() {
  for (let i = choosers.length - 1; i >= 0; --i) {
    const chooser = choosers[i];
    // A container redrawn by its owner drops its chooser.
    if (!chooser.container.contains(chooser.select)) choosers.splice(i, 1);
    else refresh(chooser);
  }
}

let wired = false;
function wireOnce() {
  if (wired) return;
  wired = true;
  onStakesChanged(refreshAll);
  // The mode changes with any reply that carries it (session.js shows or
  // hides the banner then); the chooser follows the banner.
  const banner = $('trainingBanner');
  if (banner) new MutationObserver(refreshAll).observe(banner, { attributes: true, attributeFilter: ['hidden'] });
}

// Draws a chooser into `container` (its children are replaced) and keeps it
// current. Returns a function that redraws it (e.g. after the texts load).
export function renderStakeChooser(container) {
  wireOnce();
  const select = el('select', '', { class: 'stakeSetSelect', 'aria-label': t('stakeSet', 'Stake set') });
  const meaning = el('span', '', { class: 'stakeMeaning' });
  const amount = el('span', '', { class: 'stakeAmount' });
  const modeBox = el('span', '', { class: 'tradingMode' });
  const label = el('label', '', { class: 'stakeSetLabel' });
  label.append(el('span', t('stakeSet', 'Stake set'), { 'data-token': 'stakeSet' }), ' ', select);
  const amountBox = el('span', '', { class: 'stakeSelected' });
  amountBox.append(meaning, ' ', amount);
  container.replaceChildren(label, ' ', amountBox, ' ', modeBox);
  container.classList.add('stakeChooser');
  const chooser = { container, select, meaning, amount, mode: modeBox };
  select.addEventListener('change', () => selectStakeSet(Number(select.value)));
  for (let i = choosers.length - 1; i >= 0; --i) if (choosers[i].container === container) choosers.splice(i, 1);
  choosers.push(chooser);
  refresh(chooser);
  return () => refresh(chooser);
}
