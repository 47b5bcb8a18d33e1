// The desktop widget page against the real program: its gauges, its polls, its look at the
// widget window's size in both system colour schemes, and its close button.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { animationsDone, launchBrowser, programAndBrowser, saveArtifact, waitFor } from './harness.mjs';

const WIDGET = { width: 432, height: 140 };
const TITLES = ['CPU', 'GPU', 'Memory', 'Disk', 'Temp'];
const PICTURES = ['GaugeCPU', 'GaugeGPU', 'GaugeMemory', 'GaugeDisk', 'GaugeTemp'].map((n) => `img/${n}.png`);
// Colours of the page's two themes: background, text, muted text, accent and warning.
const COLOURS = {
  dark: {
    bg: 'rgb(29, 28, 35)', text: 'rgb(243, 242, 247)', muted: 'rgba(243, 242, 247, 0.64)',
    accent: 'rgb(255, 154, 31)', warn: 'rgb(255, 90, 79)',
  },
  light: {
    bg: 'rgb(243, 243, 245)', text: 'rgb(28, 28, 31)', muted: 'rgba(28, 28, 31, 0.66)',
    accent: 'rgb(184, 87, 0)', warn: 'rgb(200, 16, 46)',
  },
};

// The address the window code opens: the page's address with "/widget.html" in place of "/".
const widgetURL = (program) => program.url.replace('/?t=', '/widget.html?t=');

// What each of the five gauges shows, read from the page.
function readGauges() {
  return [...document.querySelectorAll('#gauges .gauge')].map((g) => {
    const arc = g.querySelector('.ring-arc');
    return {
      title: g.querySelector('.gauge-title')?.textContent ?? null,
      center: g.querySelector('.ring-text').textContent,
      detail: g.querySelector('.gauge-detail')?.textContent ?? null,
      arc: arc ? (arc.classList.contains('warn') ? 'warn' : 'arc') : 'none',
      pic: g.querySelector('.gauge-pic')?.getAttribute('src') ?? null,
    };
  });
}

// What the gauges must show for a state document's boost.gauges.
function expectedGauges(g) {
  const centre = (v) => (typeof v === 'number' ? String(Math.round(v)) : '–');
  const arc = (v, warn) => (typeof v !== 'number' ? 'none' : warn === true ? 'warn' : 'arc');
  const detail = (d) => (d ? String(d) : null);
  return [
    { title: 'CPU', center: centre(g.cpu), detail: detail(g.cpuDetail), arc: arc(g.cpu), pic: PICTURES[0] },
    { title: 'GPU', center: centre(g.gpu), detail: detail(g.gpuDetail), arc: arc(g.gpu), pic: PICTURES[1] },
    { title: 'Memory', center: centre(g.mem), detail: detail(g.memDetail), arc: arc(g.mem, g.memWarn), pic: PICTURES[2] },
    { title: 'Disk', center: centre(g.disk), detail: detail(g.diskDetail), arc: arc(g.disk), pic: PICTURES[3] },
    { title: 'Temp', center: g.tempCenter || '–', detail: detail(g.tempDetail), arc: arc(g.temp, g.tempWarn), pic: PICTURES[4] },
  ];
}

// Anything that scrolls, sticks out of the card or out of the window.
function layoutFaults() {
  const faults = [];
  const name = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
    (typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '');
  const doc = document.documentElement;
  if (doc.scrollWidth > doc.clientWidth) faults.push('the page scrolls sideways');
  if (doc.scrollHeight > doc.clientHeight) faults.push('the page scrolls up and down');
  const card = document.getElementById('card');
  if (card.scrollWidth > card.clientWidth) faults.push('the card overflows sideways');
  if (card.scrollHeight > card.clientHeight) faults.push('the card overflows downwards');
  // Everything stays inside the card's padding, clear of its rounded border.
  const s = getComputedStyle(card);
  const box = card.getBoundingClientRect();
  const inner = {
    left: box.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft),
    right: box.right - parseFloat(s.borderRightWidth) - parseFloat(s.paddingRight),
    top: box.top + parseFloat(s.borderTopWidth) + parseFloat(s.paddingTop),
    bottom: box.bottom - parseFloat(s.borderBottomWidth) - parseFloat(s.paddingBottom),
  };
  for (const el of card.querySelectorAll('*')) {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    if (r.left < inner.left - 0.5 || r.right > inner.right + 0.5 || r.top < inner.top - 0.5 || r.bottom > inner.bottom + 0.5) {
      faults.push(name(el) + ' sticks out of the card');
    }
  }
  return faults;
}

describe('desktop widget', () => {
  let profile;
  let program;
  let browser;
  programAndBrowser((r) => ({ profile, program, browser } = r));

  // A widget page at the widget window's size, with its state polls counted.
  async function widgetPage({ colorScheme = 'dark', url = widgetURL(program) } = {}) {
    const page = await browser.newPage(WIDGET, colorScheme);
    const polls = { urls: [], answered: 0, failed: 0, statuses: [] };
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/state') polls.urls.push(new URL(r.url())); });
    page.on('requestfinished', async (r) => {
      if (new URL(r.url()).pathname !== '/api/state') return;
      polls.statuses.push((await r.response())?.status());
      polls.answered++;
    });
    page.on('requestfailed', (r) => { if (new URL(r.url()).pathname === '/api/state') polls.failed++; });
    await page.goto(url);
    return { page, polls };
  }

  // Waits until the widget shows what the program's own state says, read at about the same time.
  async function showsProgramState(page) {
    let last;
    await waitFor(async () => {
      const state = await program.state();
      assert.ok(state.boost && state.boost.gauges, 'the program serves boost.gauges');
      last = { shown: await page.evaluate(readGauges), wanted: expectedGauges(state.boost.gauges) };
      return JSON.stringify(last.shown) === JSON.stringify(last.wanted);
    }, { message: 'the widget to show the program\'s gauges' }).catch((e) => {
      assert.deepEqual(last?.shown, last?.wanted, e.message);
    });
    return last.wanted;
  }

  test('shows the five gauges of the program, titled, pictured and with their detail lines', async () => {
    const { page, polls } = await widgetPage();
    assert.equal(await page.title(), 'Quorvane+ widget');
    await waitFor(() => polls.answered >= 2, { message: 'a second state poll' });
    for (const u of polls.urls) {
      assert.equal(u.searchParams.get('t'), program.token, 'the token rides in the query');
      assert.equal(u.searchParams.has('tab'), false, 'no tab is asked for');
    }
    const shown = await showsProgramState(page);
    assert.deepEqual(shown.map((g) => g.title), TITLES);
    // The program always describes CPU, memory, disk and temperature; the widget shows every one.
    for (const i of [0, 2, 3, 4]) assert.ok(shown[i].detail, `${TITLES[i]} has a detail line`);

    // The pictures are the real ones, drawn 22 px high; the header's icon 15 px.
    const pictures = await page.evaluate(async () => {
      const imgs = [...document.querySelectorAll('#gauges .gauge-pic'), document.querySelector('.widget-icon')];
      await Promise.all(imgs.map((i) => i.complete || new Promise((r) => i.addEventListener('load', r, { once: true }))));
      return imgs.map((i) => [i.getAttribute('src'), i.naturalWidth > 0, Math.round(i.getBoundingClientRect().height)]);
    });
    assert.deepEqual(pictures, [...PICTURES.map((p) => [p, true, 22]), ['img/icon.png', true, 15]]);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('redraws every poll in place, and keeps its last gauges through missing data and failures', async () => {
    const { page, polls } = await widgetPage();
    // The program's own replies, altered on the way so that every change is known in advance.
    let serve = null;
    await page.route('**/api/state*', async (route) => {
      if (!serve) return route.continue();
      if (serve === 'abort') return route.abort('connectionrefused');
      if (serve === 'refuse') return route.fulfill({ status: 403, json: { error: 'forbidden' } });
      const reply = await route.fetch();
      const doc = await reply.json();
      serve(doc);
      return route.fulfill({ response: reply, json: doc });
    });
    const shows = async (g, message) => {
      const wanted = expectedGauges(g);
      await waitFor(async () => JSON.stringify(await page.evaluate(readGauges)) === JSON.stringify(wanted), { message })
        .catch(async (e) => assert.deepEqual(await page.evaluate(readGauges), wanted, e.message));
    };

    const first = {
      cpu: 12.4, cpuDetail: '8 cores', gpu: 33.6, gpuDetail: '1.5/8 GB', mem: 55.5, memDetail: '9/16 GB', memWarn: false,
      disk: 77.7, diskDetail: '3 MB/s', temp: 41.2, tempCenter: '41°', tempDetail: 'Normal', tempWarn: false,
    };
    serve = (doc) => { doc.boost.gauges = { ...first }; };
    await shows(first, 'the first altered gauges');
    await page.evaluate(() => {
      window.__kept = [...document.querySelectorAll('#card *:not(.ring-arc)')];
      window.__arcs = [...document.querySelectorAll('#gauges .ring-arc')];
    });

    // New values, two warnings, a gauge without a value and a changed detail line.
    const second = {
      ...first, cpu: 87, cpuDetail: '4 cores', gpu: undefined, mem: 96, memDetail: '15/16 GB', memWarn: true,
      temp: 97, tempCenter: '97°', tempDetail: 'Hot', tempWarn: true,
    };
    serve = (doc) => { doc.boost.gauges = { ...second }; };
    await shows(second, 'the second altered gauges');
    const arcs = await page.evaluate(() => [...document.querySelectorAll('#gauges .ring-arc')].map((a) => [
      a.closest('.gauge').querySelector('.gauge-title').textContent, getComputedStyle(a).stroke,
      window.__arcs.includes(a)]));
    assert.deepEqual(arcs, [
      ['CPU', COLOURS.dark.accent, true], ['Memory', COLOURS.dark.warn, true],
      ['Disk', COLOURS.dark.accent, true], ['Temp', COLOURS.dark.warn, true],
    ], 'warnings draw in the warning colour, the rest in the accent; the arcs are the same elements');
    assert.ok(await page.evaluate(() => window.__kept.every((n) => n.isConnected)),
      'every element drawn first is still the one in the page');

    // No gauges in the reply, no boost section, a refused poll and no answer at all: nothing changes.
    for (const kind of [(doc) => { delete doc.boost.gauges; }, (doc) => { delete doc.boost; }, 'refuse', 'abort']) {
      serve = kind;
      const seen = polls.answered + polls.failed;
      await waitFor(() => polls.answered + polls.failed >= seen + 2, { message: 'two more polls' });
      assert.deepEqual(await page.evaluate(readGauges), expectedGauges(second));
    }

    // The program's real gauges again, drawn into the same elements.
    serve = null;
    await showsProgramState(page);
    await page.evaluate(() => { window.__kept = [...document.querySelectorAll('#card *')]; });
    const count = await page.evaluate(() => document.getElementsByTagName('*').length);
    const seen = polls.answered;
    await waitFor(() => polls.answered >= seen + 3, { message: 'three more polls' });
    await showsProgramState(page);
    assert.equal(await page.evaluate(() => document.getElementsByTagName('*').length), count, 'the page does not grow');
    assert.ok(await page.evaluate(() => window.__kept.every((n) => n.isConnected)),
      'the same elements are redrawn');
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('polls once at load and then every second', async () => {
    // The page's timers run on a clock that stands until the test moves it; requests stay real.
    const own = await launchBrowser();
    const page = await own.newPage(WIDGET);
    await page.clock.install({ time: new Date('2030-01-01T09:00:00') });
    await page.clock.pauseAt(new Date('2030-01-01T09:00:01'));
    let sent = 0;
    let answered = 0;
    page.on('request', (r) => { if (r.url().includes('/api/state')) sent++; });
    page.on('requestfinished', (r) => { if (r.url().includes('/api/state')) answered++; });
    await page.goto(widgetURL(program));
    const settled = (n) => waitFor(() => answered >= n && sent === n, { message: `${n} answered polls` });

    await settled(1);
    await page.waitForTimeout(300);
    assert.equal(sent, 1, 'one poll right away, none more while the clock stands');
    for (const n of [2, 3]) {
      await page.clock.runFor(999);
      await page.waitForTimeout(200);
      assert.equal(sent, n - 1, 'not before a second has passed');
      await page.clock.runFor(1);
      await settled(n);
    }
    await own.close();
  });

  for (const scheme of ['dark', 'light']) {
    test(`fits the widget window at 432 × 140 in the ${scheme} system colours`, async () => {
      const { page } = await widgetPage({ colorScheme: scheme });
      // The program's own theme says the opposite; the widget follows the system only.
      await page.route('**/api/state*', async (route) => {
        const reply = await route.fetch();
        const doc = await reply.json();
        doc.theme = { dark: scheme !== 'dark', background: '#123456', card: '#654321' };
        return route.fulfill({ response: reply, json: doc });
      });
      await showsProgramState(page);
      await animationsDone(page);  // the arcs' animation
      assert.equal(await page.getAttribute('html', 'data-theme'), scheme);
      assert.deepEqual(await page.evaluate(layoutFaults), []);

      const look = await page.evaluate(() => {
        const card = document.getElementById('card');
        const s = getComputedStyle(card);
        const r = card.getBoundingClientRect();
        const gauges = [...document.querySelectorAll('#gauges .gauge')].map((g) => g.getBoundingClientRect());
        const close = document.getElementById('close');
        const name = document.querySelector('.widget-name');
        return {
          page: getComputedStyle(document.body).backgroundColor,
          rootBg: getComputedStyle(document.documentElement).backgroundColor,
          card: [r.left, r.top, innerWidth - r.right, innerHeight - r.bottom],
          radius: s.borderTopLeftRadius,
          border: s.borderTopStyle !== 'none' && parseFloat(s.borderTopWidth) > 0,
          // The largest blur among the shadow's layers ("rgba(...) 0px 4px 14px 0px, ...").
          shadowBlur: Math.max(0, ...[...s.boxShadow.matchAll(/\)\s+(-?[\d.]+)px\s+(-?[\d.]+)px\s+([\d.]+)px/g)]
            .map((m) => Number(m[3]))),
          text: getComputedStyle(document.body).color,
          select: getComputedStyle(document.body).userSelect,
          drag: [s.webkitAppRegion ?? s.getPropertyValue('-webkit-app-region'),
            getComputedStyle(close).webkitAppRegion ?? getComputedStyle(close).getPropertyValue('-webkit-app-region')],
          oneRow: new Set(gauges.map((g) => Math.round(g.top))).size === 1 && gauges.length === 5,
          close: [close.textContent, close.title],
          name: [name.textContent, getComputedStyle(name).textOverflow, getComputedStyle(name).color],
          bg: s.backgroundColor,
        };
      });
      assert.equal(look.page, 'rgba(0, 0, 0, 0)', 'the page is transparent');
      assert.equal(look.rootBg, 'rgba(0, 0, 0, 0)');
      assert.deepEqual(look.card, [6, 6, 6, 6], 'the card keeps 6 px to every edge');
      assert.equal(look.radius, '14px');
      assert.ok(look.border, 'a border');
      assert.ok(look.shadowBlur >= 12, 'a deep shadow, not a thin one: ' + look.shadowBlur);
      assert.equal(look.text, COLOURS[scheme].text);
      assert.equal(look.select, 'none');
      assert.deepEqual(look.drag, ['drag', 'no-drag'], 'the card drags the window, the close button does not');
      assert.ok(look.oneRow, 'five gauges in one row');
      assert.deepEqual(look.close, ['✕', 'Hide widget']);
      assert.equal(look.name[0], 'Quorvane+');
      assert.equal(look.name[1], 'ellipsis');
      assert.equal(look.name[2], COLOURS[scheme].muted, 'the name is muted');
      assert.equal(look.bg, COLOURS[scheme].bg, 'the theme\'s background, not the program\'s');

      await page.screenshot({ path: saveArtifact(`widget-${scheme}.png`), omitBackground: true });

      // A change of the system's setting is followed at once.
      const other = scheme === 'dark' ? 'light' : 'dark';
      await page.emulateMedia({ colorScheme: other });
      await waitFor(async () => (await page.getAttribute('html', 'data-theme')) === other, { message: 'the other scheme' });
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).color), COLOURS[other].text);
      assert.deepEqual(page.errors || [], []);
      await page.close();
    });
  }

  test('the close button asks the program to hide the widget, with the token', async () => {
    const { page, polls } = await widgetPage();
    await waitFor(() => polls.answered >= 1, { message: 'the first poll' });
    const [request] = await Promise.all([
      page.waitForRequest((r) => new URL(r.url()).pathname === '/api/action'),
      page.click('#close'),
    ]);
    assert.equal(request.method(), 'POST');
    assert.deepEqual(request.postDataJSON(), { action: 'app.widgetClose' });
    assert.equal(request.headers()['x-token'], program.token);
    assert.match(request.headers()['content-type'], /^application\/json/);

    // When the program doesn't answer, the widget stays as it is and goes on polling.
    await page.route('**/api/action', (route) => route.abort('connectionrefused'));
    await page.click('#close');
    const seen = polls.answered;
    await waitFor(() => polls.answered >= seen + 2, { message: 'two more polls' });
    await showsProgramState(page);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('without a token every poll is refused and the widget shows only its header', async () => {
    const { page, polls } = await widgetPage({ url: program.origin + '/widget.html' });
    await waitFor(() => polls.answered >= 3, { message: 'three polls' });
    assert.ok(polls.statuses.length >= 3 && polls.statuses.every((s) => s === 403), 'refused: ' + polls.statuses);
    assert.equal(await page.title(), 'Quorvane+ widget');
    assert.ok(await page.isVisible('.widget-head'));
    assert.equal(await page.textContent('.widget-name'), 'Quorvane+');
    assert.deepEqual(await page.evaluate(readGauges), [], 'no gauges without a state');
    assert.deepEqual(await page.evaluate(layoutFaults), []);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });
});
