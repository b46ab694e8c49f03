// The stake sets and display switches the server keeps ("/getGlobalStakes"):
// five named sets of eight buttons and the 26 switches. The selected set
// (0 to 4, sent as "StakeSetIndex") and amount live here, so that every
// screen places with the same ones. Listeners run after each load and each
// change of the selection, with 'loaded' or 'selected'.
import { request } from './request.js';
import { userName } from './session.js';

const state = {
  sets: [],                 // [{ name, buttons: [text] }]
  switches: new Map(),      // name -> text as stored
  setIndex: 0,
  amount: '',
};
const listeners = [];

export function onStakesChanged(handler) { listeners.push(handler); }

function changed(kind) { for (const handler of listeners) handler(kind); }

export function stakeSets() { return state.sets; }

// A switch's stored text ('' when the server sent none).
export function switchText(name) { return state.switches.get(name) ?? ''; }

export function switchOn(name) { return switchText(name) === 'true'; }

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

export async function loadStakes() {
  const reply = await request('/getGlobalStakes', { Username: userName() });
  state.sets = reply.all('stakeSet').map((node) => ({
    name: reply.value('name', node),
    buttons: reply.all('button', node).map((button) => button.textContent.trim()).filter((v) => v),
  }));
  state.switches = new Map();
  const root = reply.doc.documentElement;
  for (const node of Array.from(root.children)) {
    if (node.tagName !== 'globalStakes') state.switches.set(node.tagName, node.textContent.trim());
  }
  if (state.setIndex >= state.sets.length) state.setIndex = 0;
  const set = state.sets[state.setIndex];
  if (set && !set.buttons.includes(state.amount)) state.amount = set.buttons[0] ?? '';
  changed('loaded');
}
