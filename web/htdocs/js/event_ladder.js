// The event ladder: the ladder screen's renderer and one-click actions
// (ladder_render.js, ladder_actions.js) fed by the event poll's "gsmLadder"
// element, for the runner picked on the event screen, which may belong to
// any market of the event. The ladder switches (rows upside down, centring,
// scroll step, profit figures) are the ladder screen's.
import { el } from './dom.js';
import { t } from './texts.js';
import { Ladder } from './ladder_render.js';
import { ladderActions } from './ladder_actions.js';
import { ladderHedge, ladderOptions } from './ladder_screen.js';
import { runnerKey } from './event_xml.js';

const ROW_COUNT = 20;

// options: { exchange, changed() (poll soon), stale() (optional: the
// refusal's text while the prices are too old to bet on, else null) }
export function createEventLadder(options) {
  let picked = null;   // { market, runnerId ("market_line_selection"), name }
  const element = el('section', '', { class: 'eventLadder' });
  const hint = el('p', t('eventPickHint', 'Pick a runner for the event ladder'), { class: 'eventPickHint' });
  element.append(hint);
  // The actions read the market at each click: a pick may change it.
  const context = {
    exchange: options.exchange,
    market: '',
    runner: () => (picked ? runnerKey(picked.runnerId) : ''),
    message: (text, holds) => ladder.message(text, holds),
    changed: options.changed,
    stale: options.stale,
  };
  const actions = ladderActions(context);
  const ladder = new Ladder(element, { rows: ROW_COUNT, ...ladderOptions(),
    actions: { ...actions, topRowChanged: () => options.changed() } });
  ladder.element.hidden = true;

  return {
    element,
    picked: () => picked,
    hedgeMode: () => ladderHedge(),
    topRow: () => ladder.topRow(),
    rowCount: () => ladder.options.rows,
    pick(runner) {
      picked = runner;
      context.market = runner.market;
      element.dataset.runner = runner.runnerId;
      hint.hidden = true;
      ladder.element.hidden = false;
      ladder.reset();
      ladder.clearHeader();
      ladder.message('');
      ladder.nameEl.textContent = runner.name || '';
      ladder.setOptions(ladderOptions());
    },
    // The picked runner's market is no longer served (closed): no runner.
    drop() {
      picked = null;
      context.market = '';
      delete element.dataset.runner;
      hint.hidden = false;
      ladder.element.hidden = true;
    },
    // A "gsmLadder" element of a reply for the picked runner.
    apply(node, full) { ladder.update(node, { full }); },
  };
}
