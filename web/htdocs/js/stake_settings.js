// The stake sets and display switches the server keeps ("/getGlobalStakes"):
// five named sets of eight buttons and the 26 switches. The selected set
// (0 to 4, sent as "StakeSetIndex") and amount live here, so that every
// screen places with the same ones. Listeners run after each load and each
// change of the selection, with 'loaded' or 'selected'.
import { notice } from './dom.js';
import { request } from './request.js';
import { userName } from './session.js';
import { t } from './texts.js';

export const SET_COUNT = 5;
export const BUTTON_COUNT = 8;

// The 26 switches in the order the server stores them, with the value each
// has in the server's default text.
export const SWITCHES = [
  ['openTools', 'true'], ['openUnmatchedBets', 'true'], ['openMatchedBets', 'true'], ['openPL', 'true'],
  ['openSP', 'true'], ['openRunnerGraph', 'true'], ['openMarketInfo', 'true'], ['openRules', 'true'],
  ['showTools', 'true'], ['showUnmatchedBets', 'true'], ['showMatchedBets', 'true'], ['showPL', 'true'],
  ['showSP', 'false'], ['showRunnerGraph', 'true'], ['showMarketInfo', 'true'], ['showRules', 'true'],
  ['netRight', 'false'], ['keepInPlay', 'false'], ['ladderAutoCentre', 'true'], ['ladderUnmatchedColumn', 'H'],
  ['rightTicks', '1'], ['soundStatus', 'true'], ['colourStatus', 'false'], ['ladderReversed', 'false'],
  ['stakeLiability', 'S'], ['betfairAPIDefault', 'true'],
];

const state = {
  sets: [],                 // [{ name, buttons: [text], slots: [8 texts, empty ones kept] }]
  switches: new Map(),      // name -> text as stored
  setIndex: 0,
  amount: '',
  loaded: false,            // a read has been answered with the stored text
  applied: 0,               // the ticket of the read whose reply is in force
};
let tickets = 0;
const listeners = [];

export function onStakesChanged(handler) { listeners.push(handler); }

function changed(kind) { for (const handler of listeners) handler(kind); }

export function stakeSets() { return state.sets; }

// A switch's stored text ('' when the server sent none).
export function switchText(name) { return state.switches.get(name) ?? ''; }

export function switchOn(name) { return switchText(name) === 'true'; }

// Whether the stored sets and switches have been read (until then the
// sets are empty and the switches unknown: nothing to edit or store).
export function stakesLoaded() { return state.loaded; }

export function selectedStake() { return { index: state.setIndex, amount: state.amount }; }

// The set's buttons; the amount stays when the new set has it, else its first.
export function selectStakeSet(index) {
  const set = state.sets[index];
  if (!set) return;
  state.setIndex = index;
  if (!set.buttons.includes(state.amount)) state.amount = set.buttons[0] ?? '';
  changed('selected');
}

export function selectAmount(amount) {
  state.amount = amount;
  changed('selected');
}

// A reply that is not the stored text rejects and leaves the state as it
// was; a reply that comes after a later read's (computed before a save,
// say) is dropped.
// A server that could not read its settings answers its defaults marked as
// not read (NOT_READ): the page bets with them until a read works, but they
// are not the stored text, so nothing can be edited or stored from them
// (the editor stays unread) and the reason shows in the notice bar.
const NOT_READ = -2;

export async function loadStakes() {
  const ticket = ++tickets;
  const reply = await request('/getGlobalStakes', { Username: userName() });
  const defaultsOnly = reply.status === 200 && reply.parsed && reply.errorCode === NOT_READ
    && reply.has('globalStakes');
  if (defaultsOnly) {
    if (ticket >= state.applied && !state.loaded) {
      state.applied = ticket;
      readSets(reply);
      changed('defaults');
    }
    notice(reply.errorText);
    throw new Error(reply.errorText);
  }
  if (!reply.ok || !reply.has('globalStakes')) {
    throw new Error(reply.errorText || t('stakesUnreadable', 'The stored stake sets could not be read.'));
  }
  if (ticket < state.applied) return;
  state.applied = ticket;
  state.loaded = true;
  readSets(reply);
  changed('loaded');
}

// The sets and switches of a reply into the state; the selection follows.
function readSets(reply) {
  state.sets = reply.all('stakeSet').map((node) => {
    const slots = reply.all('button', node).map((button) => button.textContent.trim()).slice(0, BUTTON_COUNT);
    while (slots.length < BUTTON_COUNT) slots.push('');
    return { name: reply.value('name', node), buttons: slots.filter((v) => v), slots };
  });
  state.switches = new Map();
  const root = reply.doc.documentElement;
  for (const node of Array.from(root.children)) {
    if (node.tagName !== 'globalStakes') state.switches.set(node.tagName, node.textContent.trim());
  }
  if (state.setIndex >= state.sets.length) state.setIndex = 0;
  const set = state.sets[state.setIndex];
  if (set && !set.buttons.includes(state.amount)) state.amount = set.buttons[0] ?? '';
}

// Stores the five sets (each { name, slots: 8 texts }) and the switches
// (name -> text; a switch not given keeps its stored text, else its
// default) with "/setGlobalStakes", then reads them back. Resolves to the
// reply; a refusal rejects (the request's listener reports it).
export async function saveStakes(sets, switches) {
  const params = { Username: userName() };
  sets.slice(0, SET_COUNT).forEach((set, i) => {
    params['Name' + (i + 1)] = set.name;
    for (let b = 0; b < BUTTON_COUNT; ++b) params['Name' + (i + 1) + 'Button' + (b + 1)] = set.slots[b] ?? '';
  });
  for (const [name, fallback] of SWITCHES) {
    params[name] = switches.has(name) ? switches.get(name)
      : (state.switches.has(name) ? state.switches.get(name) : fallback);
  }
  const reply = await request('/setGlobalStakes', params, { method: 'POST' });
  if (reply.errorCode === 0) await loadStakes();
  return reply;
}

// The name a set shows: the stored defaults are keys ("STAKESET-STAKE")
// with a text of their own; a name the user gave shows as it is.
const DEFAULT_SET_NAMES = new Map([['STAKESET-STAKE', 'Stake'], ['STAKESET-LIABILITY', 'Liability'],
  ['STAKESET-TICK', 'Ticks'], ['STAKESET-HEDGEDTICK', 'Hedged ticks'], ['STAKESET-PERCENTBANK', 'Percent of the bank']]);
export function setLabel(name) {
  return DEFAULT_SET_NAMES.has(name) ? t(name, DEFAULT_SET_NAMES.get(name)) : name;
}
