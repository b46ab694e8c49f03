// Driving the tools drawer of one page: open it, pick a panel, fill and read
// its fields, Save and Start (with the one-line question), and the market's
// waiting tools as the bets panel lists them.
'use strict';

const h = require('./harness.js');
const f = require('./frontend_support.js');

function toolsDriver(page) {
  async function message(id) {
    await h.waitFor(async () => f.visible(page, `#tool-${id} .toolMessage`), 10000, `the ${id} message`);
    return page.$eval(`#tool-${id} .toolMessage`, (e) => e.textContent);
  }

  const waiting = () => page.$$eval('#toolsWaitingBody tr', (rows) => rows.map((r) => ({
    id: r.dataset.bet, side: r.cells[1].dataset.side, runner: r.cells[0].textContent,
    text: r.querySelector('.toolText').textContent })));

  return {
    message,
    waiting,

    async openDrawer() {
      await page.waitForSelector('#toolsToggle');
      if (!(await f.visible(page, '#toolsBody'))) await page.click('#toolsToggle');
      // The drawer starts closed: its presets are read as it opens.
      await page.waitForSelector('#toolsBody:not([hidden])[data-presets]');
    },

    async selectPanel(id) {
      await page.click(`#toolTabs button[data-tool="${id}"]`);
      await page.waitForSelector(`#tool-${id}:not([hidden])`);
    },

    // Sets the panel's fields: a boolean for a check box, a text for a box
    // or a list; `runner: n` picks the list's n-th runner (0: "all" or
    // "choose").
    async fillPanel(id, values) {
      await page.$eval(`#tool-${id}`, (form, values) => {
        for (const [name, value] of Object.entries(values)) {
          const input = form.elements[name];
          if (!input) throw new Error('no field ' + name);
          if (input.type === 'checkbox') input.checked = value;
          else if (typeof value === 'object') input.selectedIndex = value.runner;
          else input.value = value;
          input.dispatchEvent(new Event('input', { bubbles: true }));
        }
      }, values);
    },

    async panelValues(id) {
      return page.$eval(`#tool-${id}`, (form) => {
        const result = {};
        for (const input of form.elements) {
          if (input.name) result[input.name] = input.type === 'checkbox' ? input.checked : input.value;
        }
        return result;
      });
    },

    async save(id) {
      await page.click(`#tool-${id} .toolSave`);
      return message(id);
    },

    // Start, the one-line question, then its confirmation; the question's text.
    async start(id) {
      await page.click(`#tool-${id} .toolStart`);
      await page.waitForSelector(`#tool-${id} .toolConfirm:not([hidden])`);
      const question = await page.$eval(`#tool-${id} .toolQuestion`, (e) => e.textContent);
      await page.click(`#tool-${id} .toolYes`);
      return { question, reply: await message(id) };
    },

    async clearMarket() {
      await page.click('#cancelAll');
      await h.waitFor(async () => (await waiting()).length === 0
        && (await page.$$('#unmatchedBody tr')).length === 0, 15000, 'an empty market');
    },
  };
}

module.exports = { toolsDriver };
