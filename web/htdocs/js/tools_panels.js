// The ten tool panels: each field is named as the command's parameter and
// as the child of the preset element "/getTools" returns. A preset missing
// from that reply shows the tool record's own defaults, written here.
//
// Field kinds:
//   flag    a check box, sent as "true" or "false"
//   text    a text box, sent as typed; `check` 'decimal' or 'integer'
//           asks for a number of that kind (none below 0) before sending
//   choice  a list of fixed texts; `normal` turns a stored text into the
//           one the engine reads it as
//   runner  the market's runners; `all` is the value sent for every runner
//           (null: a runner must be chosen); a stored "all" or "" is every
//           runner (the presets always hold "all")

// The engine counts "-" and the record's own "minus" from before the start,
// anything else from after it.
const plusOrMinus = (text) => (text === '-' || text === 'minus' ? '-' : '+');
const TIMER_SIDES = [['-', 'toolBeforeStart', 'before the start (-)'],
  ['+', 'toolAfterStart', 'after the start (+)']];

// Only the exact "BACK" backs an OCO or a stop entry; only "back" a drip feed.
const upperSide = (text) => (text === 'BACK' ? 'BACK' : 'LAY');
const UPPER_SIDES = [['BACK', '', 'BACK'], ['LAY', '', 'LAY']];
const lowerSide = (text) => (text === 'back' ? 'back' : 'lay');
const LOWER_SIDES = [['back', '', 'back'], ['lay', '', 'lay']];

// Trigger conditions: the price compared with the trigger.
const OPERATORS = [['lt', '', '<'], ['eq', '', '='], ['gt', '', '>']];

const flag = (name, token, label, value = 'false') => ({ name, kind: 'flag', token, label, value });
const text = (name, token, label, value, check = '') => ({ name, kind: 'text', token, label, value, check });
const decimal = (name, token, label, value) => text(name, token, label, value, 'decimal');
const integer = (name, token, label, value) => text(name, token, label, value, 'integer');
const choice = (name, token, label, value, options, normal = (v) => v) =>
  ({ name, kind: 'choice', token, label, value, options, normal });
const runner = (name, all = 'all') => ({ name, kind: 'runner', token: 'runner', label: 'Runner',
  value: 'all', all });

function fieldBet(prefix) {
  return [
    flag(prefix + 'Active', 'toolActive', 'Active'),
    runner(prefix + 'Runner'),
    decimal(prefix + 'Amount', 'stake', 'Stake', '0'),
    decimal(prefix + 'Price', 'price', 'Price', '0'),
    flag(prefix + 'FillOrKill', 'toolFillOrKill', 'Fill or kill'),
    flag(prefix + 'StopLoss', 'toolStopLoss', 'Stop loss'),
    flag(prefix + 'TickOffset', 'toolTickOffset', 'Tick offset'),
    integer(prefix + 'TimerHours', 'toolHours', 'Hours', '0'),
    integer(prefix + 'TimerMinutes', 'toolMinutes', 'Minutes', '0'),
    integer(prefix + 'TimerSeconds', 'toolSeconds', 'Seconds', '0'),
    choice(prefix + 'PlusOrMinus', 'toolTimer', 'Timer', '-', TIMER_SIDES, plusOrMinus),
  ];
}

// A leg's fields start a row of their own (`row`: its caption).
function leg(prefix, n, operator, condition, price) {
  return [
    { ...choice(prefix + 'Operator' + n, 'toolCondition', 'When the price is', operator, OPERATORS),
      row: { token: 'toolLeg' + n, label: 'Leg ' + n } },
    decimal(prefix + 'PriceCondition' + n, 'toolTrigger', 'Trigger price', condition),
    decimal(prefix + 'Amount' + n, 'stake', 'Stake', '2'),
    decimal(prefix + 'Price' + n, 'price', 'Price', price),
    flag(prefix + 'ShowPrice' + n, 'toolFixedPrice', 'At the price (else last traded + ticks)', 'true'),
    text(prefix + 'LTPPrice' + n, 'toolLtpTicks', 'Ticks from last traded', 'LTP'),
  ];
}

// Order: the presets' order in the "/getTools" reply. `start`: the panel
// has a "Start" that sends Submit=true (each of these places bets on its
// own, so it asks once); `summary` gives that question's one line.
export const PANELS = [
  { id: 'stopLoss', element: 'stopLoss', command: '/setToolStopLoss', token: 'toolStopLoss',
    label: 'Stop loss', fields: [
      flag('slActive', 'toolActive', 'Active'), runner('slRunner'),
      decimal('slAmount', 'toolAmount', 'Amount', '0'),
      choice('slType', 'toolType', 'In', 'tick',
        [['tick', 'toolTicks', 'ticks'], ['percent', 'toolPercent', 'percent']]),
      flag('slTrailing', 'toolTrailing', 'Trailing'), flag('slHedged', 'toolHedged', 'Hedged'),
      flag('slChaser', 'toolChased', 'Chased')] },
  { id: 'tickOffset', element: 'tickOffset', command: '/setToolTickOffset', token: 'toolTickOffset',
    label: 'Tick offset', fields: [
      flag('toActive', 'toolActive', 'Active'), decimal('toAmount', 'toolAmount', 'Amount', '0'),
      decimal('toFillPercent', 'toolFillPercent', 'Matched first (%)', '0'),
      choice('toType', 'toolType', 'In', 'tick',
        [['tick', 'toolTicks', 'ticks'], ['percent', 'toolPercent', 'percent']]),
      flag('toHedged', 'toolHedged', 'Hedged')] },
  { id: 'backField', element: 'backField', command: '/setToolBack', token: 'toolBackField',
    label: 'Back the field', fields: fieldBet('back'), start: 'field' },
  { id: 'layField', element: 'layField', command: '/setToolLay', token: 'toolLayField',
    label: 'Lay the field', fields: fieldBet('lay'), start: 'field' },
  { id: 'fillOrKill', element: 'fillOrKill', command: '/setToolFillOrKill', token: 'toolFillOrKill',
    label: 'Fill or kill', fields: [
      flag('fokActive', 'toolActive', 'Active'), integer('fokSeconds', 'toolSeconds', 'Seconds', '0')] },
  { id: 'dripFeed', element: 'dripFeed', command: '/setToolDripFeed', token: 'toolDripFeed',
    label: 'Drip feed', start: 'dripFeed', fields: [
      flag('dfActive', 'toolActive', 'Active'), runner('dfRunner', null),
      decimal('dfAmount', 'toolSlice', 'Stake each', '0'), decimal('dfTotal', 'toolTotal', 'Total stake', '0'),
      choice('dfBackOrLay', 'side', 'Side', 'back', LOWER_SIDES, lowerSide),
      integer('dfSeconds', 'toolEvery', 'Every (seconds)', '30')] },
  { id: 'autoHedge', element: 'autohedge', command: '/setToolAutoHedge', token: 'toolAutoHedge',
    label: 'Auto hedge', start: 'autoHedge', fields: [
      // Every runner is the empty runner here.
      flag('ahActive', 'toolActive', 'Active'), runner('ahRunner', ''),
      integer('ahHour', 'toolHours', 'Hours', '0'), integer('ahMinute', 'toolMinutes', 'Minutes', '0'),
      integer('ahSecond', 'toolSeconds', 'Seconds', '0'),
      choice('ahPlusOrMinus', 'toolTimer', 'Timer', '-', TIMER_SIDES, plusOrMinus),
      flag('ahResubmit', 'toolResubmit', 'Resubmit'),
      integer('ahResubmitSecond', 'toolResubmitEvery', 'Resubmit every (seconds)', '0')] },
  { id: 'chaser', element: 'chaser', command: '/setToolChaser', token: 'toolChaser',
    label: 'Chaser', fields: [
      flag('cActive', 'toolActive', 'Active'), runner('cRunner'),
      integer('cTicks', 'toolChaseTicks', 'Ticks a step', '0'), integer('cMax', 'toolChaseMax', 'Most ticks', '0'),
      integer('cSeconds', 'toolEvery', 'Every (seconds)', '30')] },
  { id: 'oco', element: 'oco', command: '/setToolOCO', token: 'toolOco',
    label: 'One cancels other', start: 'trigger', fields: [
      flag('ocoActive', 'toolActive', 'Active'), runner('ocoRunner', null),
      choice('ocoBackOrLay', 'side', 'Side', 'BACK', UPPER_SIDES, upperSide),
      ...leg('oco', 1, 'lt', '2.0', '6.0'), ...leg('oco', 2, 'gt', '6.0', '2.0')] },
  { id: 'stopEntry', element: 'stopEntry', command: '/setToolStopEntry', token: 'toolStopEntry',
    label: 'Stop entry', start: 'trigger', fields: [
      flag('seActive', 'toolActive', 'Active'), runner('seRunner'),
      choice('seBackOrLay', 'side', 'Side', 'BACK', UPPER_SIDES, upperSide),
      ...leg('se', 1, 'lt', '2.0', '6.0')] },
];

export function operatorText(value) {
  const found = OPERATORS.find(([v]) => v === value);
  return found ? found[2] : value;
}

export function timerText(hours, minutes, seconds) {
  const two = (n) => String(Number(n) || 0).padStart(2, '0');
  return `${Number(hours) || 0}:${two(minutes)}:${two(seconds)}`;
}

const CHECKS = { decimal: /^(\d+\.?\d*|\.\d+)$/, integer: /^\d+$/ };
// The server reads a whole number into a 32-bit int (wider ones wrap, even
// to negative) and a decimal into a double (wider ones are infinite).
const LARGEST = { decimal: Number.MAX_VALUE, integer: 2147483647 };

// The first field whose text is not the number it asks for, else null;
// `tooLarge` says it is a number the server cannot hold.
export function badField(fields, values) {
  for (const field of fields) {
    if (!field.check) continue;
    const text = values[field.name].trim();
    if (!CHECKS[field.check].test(text)) return { field, tooLarge: false };
    if (!(Number(text) <= LARGEST[field.check])) return { field, tooLarge: true };
  }
  return null;
}
