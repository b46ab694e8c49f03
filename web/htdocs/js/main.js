// Start of the page: refuse to run framed, load the texts and the version,
// then "/getInitialMarket" decides between the login screen and the app
// (menu position and, when the address names one, the open market).
import { $, notice } from './dom.js';
import { on, request } from './request.js';
import { loadTexts } from './texts.js';
import { showLogin, showSession, wireSession } from './session.js';
import { reloadMenu, restoreMenu, showAllSports, wireMenu } from './menu.js';
import { openMarket, closeMarket, wireMarket, currentMarket, pageWindowId, redrawBets } from './market.js';
import { loadStakes } from './stake_settings.js';
import { wireBets } from './bets.js';
import { wireTabs } from './tabs.js';
import { wireStatus } from './status.js';
import { wireEvent } from './event_view.js';
import { wireTools } from './tools.js';
import { wireStakesEditor } from './stakes_editor.js';
import { wireSwitches } from './switches.js';
import { wireFilters } from './filters.js';
import { wireLadders } from './ladder_screen.js';

// loginReply: the reply of a login just made, which carries the session's
// user and mode should "/getInitialMarket" give nothing.
async function start(loginReply = null) {
  let reply;
  try {
    reply = await request('/getInitialMarket');
  } catch (error) {
    if (error.status === 200) return;  // logged out: the listener shows the login screen
    if (!loginReply) {
      showLogin();
      return;
    }
    reply = loginReply;
  }
  showSession(reply);
  loadStakes().catch(() => {});
  try {
    await restoreMenu(reply);
  } catch (error) {
    // the menu stays empty; the breadcrumb's top retries
  }
  const market = reply.value('market');
  const exchange = reply.value('exchange');
  if (market && market !== '0' && exchange) {
    await openMarket({ exchange, market, event: reply.value('event'),
      name: reply.value('marketName') }).catch(() => {});
  }
}

function loggedOut() {
  closeMarket();
  showLogin();
}

async function main() {
  // A page framed by another page could be made to place bets.
  if (window.top !== window.self) {
    document.body.replaceChildren();
    return;
  }
  document.documentElement.classList.add('unframed');
  on('loggedOut', loggedOut);
  on('refused', ({ reason }) => notice(reason));
  wireSession({ onLoggedIn: start, onLoggedOff: closeMarket, onModeChanged: redrawBets });
  wireMenu(openMarket);
  wireTabs(openMarket, currentMarket);
  wireStatus(pageWindowId);
  wireMarket();
  wireEvent();
  wireBets();
  wireTools();
  wireSwitches();
  wireStakesEditor();
  wireFilters(reloadMenu);
  wireLadders();
  await loadTexts();
  request('/getVersion').then((reply) => {
    if (reply.value('Version')) $('version').textContent = reply.value('Version');
  }).catch(() => {});
  await start();
}

main();
