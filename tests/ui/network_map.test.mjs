// The Network tab's world map and route traces against the real program: its traces run a
// stand-in traceroute (found first on its PATH) and its address information comes from a
// loopback stand-in of the IP-information service. The inspector's connections are the
// program's reply with servers added. Also the curve of the map's lines, in node.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import {
  BIG, PANEL, Profile, Program, ROOT, launchBrowser, saveArtifact, viewText, waitFor, watchCalls,
} from './harness.mjs';

const HOSTILE_ORG = '<img src=x onerror=window.__hit=1>';
const HOSTILE_CITY = '<img src=x onerror=window.__hit=2>';

// ------------------------------------------------------------------ arcPoints, marks (node)

// netmap.js in a context of its own; its results come back as plain values of this one.
function loadNetMap() {
  const window = {};
  vm.runInNewContext(fs.readFileSync(path.join(ROOT, 'ui', 'netmap.js'), 'utf8'), { window });
  const plain = (f) => (...args) => JSON.parse(JSON.stringify(f(...args)));
  const m = window.NetMap;
  return { ...m, arcPoints: plain(m.arcPoints), marksOf: plain(m.marksOf) };
}

describe('map lines and marks', () => {
  const NetMap = loadNetMap();

  test('a curve has 49 points from a to b, bent north, across the date line the short way', () => {
    const cases = [
      // a, b, the end's longitude as drawn
      { a: [59.9, 10.7], b: [40.7, -74.0], endLon: -74.0 },
      { a: [35.7, 170.0], b: [37.8, -170.0], endLon: 190.0 },
      { a: [-33.9, -170.0], b: [21.3, 175.0], endLon: -185.0 },
      { a: [10, 20], b: [-30, 20], endLon: 20 },  // due south
    ];
    for (const { a, b, endLon } of cases) {
      const pts = NetMap.arcPoints(a, b);
      assert.equal(pts.length, 49);
      assert.ok(pts.every(([lat, lon]) => Number.isFinite(lat) && Number.isFinite(lon)));
      assert.deepEqual(pts[0], a);
      assert.ok(Math.abs(pts[48][0] - b[0]) < 1e-9 && Math.abs(pts[48][1] - endLon) < 1e-9, JSON.stringify(pts[48]));
      // Every step is short: no line jumps across the map.
      for (let i = 1; i < 49; i++) assert.ok(Math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]) < 10);
      const d = Math.hypot(b[0] - a[0], endLon - a[1]);
      const mid = pts[24];
      const chordLat = (a[0] + b[0]) / 2;
      // The control point sits 0.2 d off the chord, so the curve's middle sits 0.1 d off it.
      const off = Math.hypot(mid[0] - chordLat, mid[1] - (a[1] + endLon) / 2);
      assert.ok(Math.abs(off - 0.1 * d) < 1e-9, `${off} vs ${0.1 * d}`);
      if (a[1] !== endLon) assert.ok(mid[0] > chordLat, 'bent north');
    }
    // The same point twice: 49 times that point.
    const still = NetMap.arcPoints([1, 2], [1, 2]);
    assert.equal(still.length, 49);
    assert.ok(still.every(([lat, lon]) => Math.abs(lat - 1) < 1e-9 && Math.abs(lon - 2) < 1e-9));
  });

  test('marks: one point per located server, live when any of its connections is', () => {
    const loc = (lat, lon, city) => ({ hasLoc: true, lat, lon, city });
    const details = {
      home: loc(59.9, 10.7, 'Oslo'),
      app: {
        conns: [
          { remoteIP: '203.0.113.9', state: 'Closed', info: loc(40.7, -74, 'New York') },
          { remoteIP: '203.0.113.9', state: 'Connected', info: loc(40.7, -74, 'New York') },
          { remoteIP: '203.0.113.10', state: 'Closed', info: loc(35.7, 139.7, '') },
          { remoteIP: '203.0.113.11', state: 'Connected', info: { hasLoc: true, lat: NaN, lon: 1 } },
          { remoteIP: '203.0.113.12', state: 'Connected', info: { hasLoc: false, lat: 0, lon: 0 } },
          { remoteIP: '203.0.113.13', state: 'Connected', info: { hasLoc: true, lat: 91, lon: 0 } },
          { remoteIP: '10.0.0.5', state: 'Connected', info: null },
        ],
      },
    };
    const marks = NetMap.marksOf(details, null);
    assert.deepEqual(marks.points.map((p) => [p.ip, p.live]), [['203.0.113.9', true], ['203.0.113.10', false]]);
    assert.equal(marks.points[1].name, '', 'no city, region, country, host or address given');
    assert.equal(marks.home.city, 'Oslo');
    assert.ok(NetMap.hasMarks(marks));
    assert.ok(!NetMap.hasMarks(NetMap.marksOf({ app: { conns: details.app.conns.slice(3) } }, null)));

    // The key follows what is drawn, not the order the servers came in.
    const swapped = { ...details, app: { conns: details.app.conns.slice().reverse() } };
    assert.equal(NetMap.marksKey(NetMap.marksOf(swapped, null)), NetMap.marksKey(marks));
    const trace = { ips: ['203.0.113.9'], data: { '203.0.113.9': { hops: [
      { n: 1, ip: '10.0.0.1', kind: 'local', info: null },
      { n: 2, ip: '198.51.100.7', kind: 'internet', info: null },
    ] } } };
    const tracing = NetMap.marksOf(details, trace);
    assert.notEqual(NetMap.marksKey(tracing), NetMap.marksKey(marks), 'a trace shown');
    assert.equal(tracing.points[0].traced, true);
    trace.data['203.0.113.9'].hops[1].info = loc(50.1, 8.7, 'Frankfurt');
    const located = NetMap.marksOf(details, trace);
    assert.deepEqual(located.routes[0].hops.map((h) => [h.n, h.place]), [[2, 'Frankfurt']]);
    assert.notEqual(NetMap.marksKey(located), NetMap.marksKey(tracing), 'a stop found its place');
  });
});

// ------------------------------------------------------------------ the page

// traceroute's own format; hop 2 never answers. 203.0.113.66 hangs after three hops.
const TRACEROUTE = `#!/bin/sh
for target; do :; done
echo "traceroute to $target ($target), 24 hops max, 60 byte packets"
echo " 1  10.0.0.1  0.412 ms  0.390 ms  0.388 ms"
echo " 2  * * *"
case "$target" in
203.0.113.66)
  echo " 3  198.51.100.7  11.204 ms  10.981 ms  11.9 ms"
  exec sleep 600;;
203.0.113.77)
  echo " 3  198.51.100.99  20.1 ms  20.5 ms  21.0 ms"
  echo " 4  $target  25.5 ms  25.1 ms  26.0 ms";;
*)
  echo " 3  198.51.100.7  11.204 ms  10.981 ms  11.9 ms"
  echo " 4  198.51.100.8  14.2 ms  15.0 ms  14.9 ms"
  echo " 5  * * *"
  echo " 6  $target  30.5 ms  30.1 ms  29.8 ms";;
esac
`;

const PLACES = {
  '198.51.100.7': { city: 'Frankfurt', country: 'DE', org: HOSTILE_ORG, loc: '50.11,8.68' },
  '198.51.100.8': { City: 'London', Country: 'GB', Org: 'Example Transit', Loc: '51.51,-0.13' },
  '203.0.113.9': { city: 'New York', country: 'US', org: 'Example NY', loc: '40.71,-74.01' },
};

function info(ip, city, country, org, lat, lon) {
  return { ip, host: '', city, region: '', country, org, lat, lon, hasLoc: true };
}

function conn(ip, state, host, where) {
  return { pid: 1, proto: 'TCP', localIP: '192.0.2.1', localPort: 50000, remoteIP: ip, remotePort: 443, state, host,
    info: where, kind: ip.startsWith('10.') ? 'local' : 'internet' };
}

const SERVERS = [
  conn('203.0.113.9', 'Connected', 'ny.example', info('203.0.113.9', 'New York', 'US', 'Example NY', 40.71, -74.01)),
  conn('203.0.113.10', 'Closed', 'tokyo.example', info('203.0.113.10', 'Tokyo', 'JP', 'Example JP', 35.68, 139.69)),
  conn('203.0.113.11', 'Connected', '', info('203.0.113.11', HOSTILE_CITY, 'MX', HOSTILE_CITY, 23.0, -102.0)),
  conn('203.0.113.66', 'Connected', 'hang.example', null),
  conn('203.0.113.77', 'Connected', 'far.example', null),
  conn('10.0.0.5', 'Connected', '', null),
];

// 300 servers, the first three located.
function manyServers() {
  const out = [];
  for (let i = 20; i < 256; i++) out.push(conn('203.0.113.' + i, 'Connected', 'cdn' + i + '.example', null));
  for (let i = 20; out.length < 300; i++) out.push(conn('198.51.100.' + i, 'Connected', '', null));
  out[0].info = info(out[0].remoteIP, 'Paris', 'FR', 'Example FR', 48.85, 2.35);
  out[1].info = info(out[1].remoteIP, 'Madrid', 'ES', 'Example ES', 40.42, -3.7);
  out[2].info = info(out[2].remoteIP, 'Rome', 'IT', 'Example IT', 41.9, 12.5);
  return out;
}

// One pixel of a 1 × 1 PNG screenshot: [r, g, b]. Every PNG filter of a single pixel is the
// pixel itself (its neighbours count as 0).
function onePixel(png) {
  let at = 8;
  let type = 0;
  const data = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at);
    const kind = png.toString('latin1', at + 4, at + 8);
    if (kind === 'IHDR') type = png[at + 8 + 9];
    if (kind === 'IDAT') data.push(png.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  assert.ok(type === 2 || type === 6, 'RGB or RGBA, 8 bits');
  return [raw[1], raw[2], raw[3]];
}

const hex = (s) => [1, 3, 5].map((i) => parseInt(s.slice(i, i + 2), 16));
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 6);

describe('Network map and traces', () => {
  let profile;
  let program;
  let browser;
  let service;
  const served = [];  // paths the IP-information stand-in was asked for
  let appName;

  before(async () => {
    profile = new Profile();
    service = http.createServer((req, res) => {
      served.push(req.url);
      let body;
      let status = 200;
      const m = /^\/([^/]+)\/json$/.exec(req.url);
      if (req.url === '/json') body = { ip: '192.0.2.1', city: 'Oslo', country: 'NO', loc: '59.91,10.75' };
      else if (m && PLACES[m[1]]) body = { ip: m[1], ...PLACES[m[1]] };
      else { status = 404; body = { error: { title: 'Wrong ip' } }; }
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    });
    await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
    fs.mkdirSync(path.dirname(profile.settingsPath), { recursive: true });
    fs.writeFileSync(profile.settingsPath, JSON.stringify({
      firstRunDone: true, ipInfoURL: `http://127.0.0.1:${service.address().port}`,
    }));
    const bin = path.join(profile.root, 'bin');
    fs.mkdirSync(bin);
    fs.writeFileSync(path.join(bin, 'traceroute'), TRACEROUTE, { mode: 0o755 });
    profile.env.PATH = bin + ':' + process.env.PATH;
    fs.copyFileSync(fs.realpathSync('/usr/bin/python3'), path.join(bin, 'mapapp'));
    fs.chmodSync(path.join(bin, 'mapapp'), 0o755);
    program = await Program.start(profile);
    browser = await launchBrowser();
    const { proc } = await profile.spawn(path.join(bin, 'mapapp'), ['-c',
      'import socket, time\ns = socket.create_server(("127.0.0.1", 0))\nprint(1, flush=True)\ntime.sleep(600)\n'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
    await new Promise((resolve) => proc.stdout.once('data', resolve));
    const row = await waitFor(async () => {
      const n = (await program.state('network')).network;
      return n && n.apps.find((a) => a.key.endsWith('/mapapp'));
    }, { timeout: 30000, message: 'the app in the network section' });
    appName = row.name;
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    await new Promise((resolve) => (service ? service.close(resolve) : resolve()));
    profile?.cleanup();
  });

  // The inspector of the app, with conns as its connections; the page's Leaflet maps are
  // collected in window.__maps.
  async function inspector({ conns = SERVERS, size = PANEL, scheme = 'dark', clock = false, failMap = false,
    using = browser } = {}) {
    const page = await using.newPage(size, scheme);
    await page.addInitScript(() => {
      localStorage.setItem('tab', 'network');
      localStorage.setItem('geek', '1');
      window.__maps = [];
      Object.defineProperty(window, 'L', {
        configurable: true,
        get() { return window.__leaflet; },
        set(v) {
          window.__leaflet = v;
          if (v && v.Map && !v.__watched) {
            v.__watched = true;
            v.Map.addInitHook(function () { window.__maps.push(this); });
          }
        },
      });
      // Trace requests sent, and answered (counted once the page has read the reply).
      window.__trace = { sent: [], read: [] };
      const fetchFirst = window.fetch;
      window.fetch = async (...args) => {
        const url = String(args[0]);
        if (!url.includes('/api/trace')) return fetchFirst(...args);
        window.__trace.sent.push(url);
        const reply = await fetchFirst(...args);
        const json = reply.json.bind(reply);
        reply.json = async () => {
          let doc = null;
          try { doc = await json(); return doc; } finally { window.__trace.read.push({ url, doc }); }
        };
        return reply;
      };
    });
    if (clock) {
      await page.clock.install({ time: new Date('2030-01-01T09:00:00') });
      await page.clock.pauseAt(new Date('2030-01-01T09:00:01'));
    }
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    const calls = watchCalls(page);
    await page.route('**/api/netapp*', async (route) => {
      const reply = await route.fetch();
      const doc = await reply.json();
      if (doc && doc.app) doc.app.conns = conns;
      return route.fulfill({ response: reply, json: doc });
    });
    if (failMap) await page.route('**/vendor/worldmap.js', (route) => route.abort());
    await page.goto(program.url + (size === BIG ? '&big=1' : ''));
    await page.locator('button.net-app', { hasText: appName }).click();
    await waitFor(async () => (await viewText(page)).includes('Connections'), { message: 'the inspector' });
    return { page, calls, requests };
  }

  test('the program serves Leaflet, its licence and the world data it was built with', async () => {
    const get = async (file) => {
      const reply = await fetch(program.origin + '/vendor/' + file + '?t=' + program.token);
      assert.equal(reply.status, 200, file);
      return { type: reply.headers.get('content-type'), text: await reply.text() };
    };
    const leaflet = await get('leaflet.js');
    assert.match(leaflet.type, /^text\/javascript/);
    assert.match(leaflet.text, /\.version="1\.9\.4"/);
    assert.match((await get('leaflet.css')).text, /\.leaflet-container/);
    assert.match((await get('leaflet-LICENSE.txt')).text, /BSD 2-Clause License/);
    const data = await get('worldmap.js');
    assert.ok(data.text.length > 1.1e6 && data.text.length < 1.3e6, String(data.text.length));
    const window = {};
    vm.runInNewContext(data.text, { window });
    const w = JSON.parse(JSON.stringify(window.WORLD_MAP));
    assert.equal(w.land.type, 'GeometryCollection');
    assert.deepEqual(w.land.geometries.map((g) => g.type), ['MultiPolygon']);
    assert.equal(w.borders.type, 'MultiLineString');
    assert.equal(w.borders.coordinates.length, 187);
    assert.equal(w.states.type, 'MultiLineString');
    assert.equal(w.states.coordinates.length, 54);
    const points = w.land.geometries[0].coordinates.flat(2).concat(w.borders.coordinates.flat(), w.states.coordinates.flat());
    assert.equal(points.length, 82908);
    assert.ok(points.every(([lon, lat]) => Math.abs(lon) <= 180 && Math.abs(lat) <= 90 &&
      Math.round(lon * 100) / 100 === lon && Math.round(lat * 100) / 100 === lat), 'two decimals');
  });

  const mapShown = (page) => page.evaluate(() => {
    const m = document.querySelector('#view .net-map');
    return !!m && getComputedStyle(m).display !== 'none' && m.classList.contains('net-map-ready');
  });

  async function mapDrawn(page) {
    await waitFor(() => mapShown(page), { message: 'the map' });
    await waitFor(() => page.evaluate(() => document.querySelectorAll('#view .net-map .net-map-home').length === 1),
      { message: 'the home pin (the program learned where this PC is)' });
  }

  const traceButton = (page, ip) => page.locator(`button[data-act="ui.netTrace"][data-ip="${ip}"]`);

  test('one route: every stop with its place, "No answer" stops, marks on the map, peer text as text', async () => {
    const { page, calls, requests } = await inspector();
    await mapDrawn(page);
    assert.equal(await page.locator('#view .net-map .leaflet-tooltip.net-map-label').count(), 3, 'a label per server');
    assert.match(await page.locator('#view .net-map').innerText(), /New York/);
    assert.ok((await page.locator('#view .net-map').innerText()).includes(HOSTILE_CITY), 'the label is the text itself');
    assert.equal(await page.locator('button', { hasText: /^Trace all 5$/ }).count(), 1);

    await traceButton(page, '203.0.113.9').click();
    await waitFor(async () => /6 stops/.test(await viewText(page)), { message: 'the route to its end' });
    assert.ok(calls.actions.some((a) => a.body.action === 'net.trace' && a.body.ip === '203.0.113.9'));
    await waitFor(() => page.locator('#view .net-trace li').count().then((n) => n === 6), { message: 'six rows' });
    const rows = await page.locator('#view .net-trace li').allInnerTexts();
    const flat = rows.map((r) => r.replace(/\s+/g, ' ').trim());
    assert.match(flat[0], /^1 Your network \/ your provider 10\.0\.0\.1 1 ms$/);
    assert.match(flat[1], /^2 No answer \* –$/);
    await waitFor(async () => (await page.locator('#view .net-trace li').nth(2).innerText()).includes('Frankfurt'),
      { message: 'the third stop placed' });
    assert.equal((await page.locator('#view .net-trace li').nth(2).innerText()).replace(/\s+/g, ' ').trim(),
      `3 Frankfurt · ${HOSTILE_ORG} 198.51.100.7 11 ms`);
    assert.match(flat[4], /^5 No answer \* –$/);
    assert.match(await viewText(page), /Route to ny\.example/);

    // On the map: a numbered badge for each placed stop, its tooltip as text.
    await waitFor(() => page.locator('#view .net-map .net-map-stop').allInnerTexts()
      .then((t) => t.join(',') === '3,4,6'), { message: 'the placed stops on the map' });
    // (Pointed at through the marker's own event: at this zoom the home pin may cover it.)
    await page.locator('#view .net-map .net-map-stop-icon', { hasText: /^3$/ }).dispatchEvent('mouseover');
    const tip = await waitFor(() => page.locator('#view .net-map .leaflet-tooltip:not(.net-map-label)').innerText()
      .catch(() => ''), { message: 'the stop tooltip' });
    assert.equal(tip.replace(/\n/g, ' / '), `Stop 3 · Frankfurt / ${HOSTILE_ORG} · 11 ms`);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);

    // The same marks are not drawn again: the home pin stays the very element it was.
    await page.evaluate(() => { document.querySelector('#view .net-map-home').dataset.first = '1'; });
    const polls = calls.answered;
    const netapp = requests.filter((u) => u.includes('/api/netapp')).length;
    await waitFor(() => calls.answered >= polls + 3 && requests.filter((u) => u.includes('/api/netapp')).length >= netapp + 2,
      { timeout: 20000, message: 'more polls of the page and the inspector' });
    assert.equal(await page.evaluate(() => document.querySelector('#view .net-map-home').dataset.first), '1');
    assert.equal(await page.evaluate(() => window.__maps.length), 1, 'one map for the inspector');

    // Closing the trace takes its stops off the map and leaves the servers.
    await page.locator('#view .net-trace button', { hasText: 'Close' }).click();
    await waitFor(() => page.locator('#view .net-map .net-map-stop').count().then((n) => n === 0), { message: 'stops gone' });
    assert.equal(await page.locator('#view .net-map .net-map-label').count(), 3);

    // Every request of the page went to the program: no tiles, fonts or scripts from elsewhere.
    const origins = new Set(requests.filter((u) => !u.startsWith('data:')).map((u) => new URL(u).origin));
    assert.deepEqual([...origins], [program.origin]);
    assert.ok(requests.some((u) => u.endsWith('/vendor/worldmap.js')) && requests.some((u) => u.endsWith('/vendor/leaflet.js')));
    assert.deepEqual(page.errors || [], []);
    // The service was asked once per address, and only for addresses on the internet.
    const asked = served.filter((u) => u !== '/json');
    assert.deepEqual(asked, [...new Set(asked)]);
    assert.ok(asked.includes('/198.51.100.7/json') && !asked.some((u) => /^\/(10|127|192\.168)\./.test(u)), asked.join(' '));
    await page.close();
  });

  test('land and sea in their colours at known places', async () => {
    const { page } = await inspector({ size: BIG });
    await mapDrawn(page);
    await page.locator('#view .net-map').scrollIntoViewIfNeeded();
    // A fixed view of the world, then one pixel at each place.
    await page.evaluate(() => new Promise((resolve) => {
      const map = window.__maps[0];
      map.setView([0, 20], 1, { animate: false });
      requestAnimationFrame(() => requestAnimationFrame(resolve));
    }));
    const places = [
      { name: 'Libya', at: [27, 17], colour: '#5aa98a' },
      { name: 'Brazil', at: [-10, -52], colour: '#5aa98a' },
      { name: 'Western Australia', at: [-25, 122], colour: '#5aa98a' },
      { name: 'South Atlantic', at: [-30, -15], colour: '#2f55c8' },
      { name: 'Indian Ocean', at: [-30, 75], colour: '#2f55c8' },
      { name: 'South Pacific', at: [-35, -120], colour: '#2f55c8' },
    ];
    const box = await page.locator('#view .net-map').boundingBox();
    for (const p of places) {
      const pt = await page.evaluate((at) => window.__maps[0].latLngToContainerPoint(at), p.at);
      assert.ok(pt.x > 0 && pt.y > 0 && pt.x < box.width && pt.y < box.height, `${p.name} in view`);
      const png = await page.screenshot({ clip: { x: box.x + Math.round(pt.x), y: box.y + Math.round(pt.y), width: 1, height: 1 } });
      const got = onePixel(png);
      assert.ok(near(got, hex(p.colour)), `${p.name}: ${got} is not ${p.colour}`);
    }
    await page.close();
  });

  test('"Trace all" traces the first 8 of 300 servers; "Stops" follows one of them', async () => {
    const conns = manyServers();
    const { page, calls } = await inspector({ conns });
    const button = page.locator('button', { hasText: /^Trace all 8$/ });
    await button.click();
    const first8 = conns.slice(0, 8).map((c) => c.remoteIP);
    await waitFor(async () => /8 routes/.test(await viewText(page)), { timeout: 20000, message: 'all 8 routes ended' });
    const traced = calls.actions.filter((a) => a.body.action === 'net.trace').map((a) => a.body.ip);
    assert.deepEqual(traced, first8);
    const text = await viewText(page);
    assert.ok(text.includes(`Where ${appName} goes`), text);
    const rows = page.locator('#view .net-trace li');
    assert.equal(await rows.count(), 8);
    await waitFor(async () => (await rows.allInnerTexts()).every((r) => r.includes('You → Frankfurt → London')),
      { message: 'the places on every route' });
    const row = (await rows.nth(0).innerText()).replace(/\s+/g, ' ').trim();
    assert.equal(row, '6 cdn20.example You → Frankfurt → London 30 ms Stops');
    assert.ok(await button.evaluate((b) => b.classList.contains('accent')), 'lit while shown');
    // Several routes: small dots, no numbered badges.
    assert.equal(await page.locator('#view .net-map .net-map-stop').count(), 0);

    await rows.nth(1).locator('button', { hasText: 'Stops' }).click();
    await waitFor(async () => /Route to cdn21\.example/.test(await viewText(page)), { message: 'one route' });
    assert.equal(calls.actions.filter((a) => a.body.action === 'net.trace').at(-1).body.ip, '203.0.113.21');
    await waitFor(async () => /6 stops/.test(await viewText(page)), { message: 'its stops' });
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('polls a finished route 15 more times for places that never come; a running one counts its seconds', async () => {
    // The clock belongs to the whole browser: this test has a browser of its own.
    const own = await launchBrowser();
    const { page } = await inspector({ clock: true, using: own });
    const trace = () => page.evaluate(() => ({ sent: window.__trace.sent.length, read: window.__trace.read.length }));
    const settled = () => waitFor(async () => { const t = await trace(); return t.sent === t.read; },
      { message: 'the trace replies read' });
    await traceButton(page, '203.0.113.77').click();
    await waitFor(async () => (await trace()).read >= 1, { message: 'the first trace reply' });
    let steps = 0;
    for (;;) {
      await settled();
      const before = (await trace()).sent;
      await page.clock.runFor(1200);
      if ((await trace()).sent === before) break;
      assert.ok(++steps < 60, 'the polling ends');
    }
    const read = await page.evaluate(() => window.__trace.read.map((r) => r.doc));
    const ended = read.filter((d) => d && d.running === false);
    assert.equal(ended.length, 16, 'the reply that ended it and 15 more');
    assert.ok(ended.at(-1).hops.some((h) => h.kind === 'internet' && !(h.info && h.info.hasLoc)));
    assert.match(await viewText(page), /4 stops/);

    await traceButton(page, '203.0.113.66').click();
    await waitFor(async () => /Route to hang\.example/.test(await viewText(page)), { message: 'the hanging route' });
    await settled();
    for (let i = 0; i < 3; i++) {
      await page.clock.runFor(1200);
      await settled();
    }
    await waitFor(async () => /Tracing… 3 s/.test(await viewText(page)), { message: 'its seconds' });
    await waitFor(async () => /3 Frankfurt/.test(await viewText(page)), { message: 'its stops so far' });
    assert.deepEqual(page.errors || [], []);
    await own.close();
  });

  test('without the world data the map is hidden and the rest works', async () => {
    const { page } = await inspector({ failMap: true });
    await waitFor(() => page.evaluate(() => window.NetMap.unavailable()), { message: 'the map files failing' });
    await waitFor(() => page.evaluate(() => getComputedStyle(document.querySelector('#view .net-map')).display === 'none'),
      { message: 'the map hidden' });
    await traceButton(page, '203.0.113.9').click();
    await waitFor(async () => /6 stops/.test(await viewText(page)), { message: 'the route' });
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#view .net-map')).display), 'none');
    assert.match(await viewText(page), /ny\.example/);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('screenshots of the map and a route in both themes and sizes', async () => {
    for (const scheme of ['dark', 'light']) {
      for (const [name, size] of [['panel', PANEL], ['big', BIG]]) {
        const { page } = await inspector({ size, scheme });
        await mapDrawn(page);
        await traceButton(page, '203.0.113.9').click();
        await waitFor(async () => /6 stops/.test(await viewText(page)), { message: 'the route' });
        await waitFor(() => page.locator('#view .net-map .net-map-stop').count().then((n) => n === 3), { message: 'stops' });
        await page.screenshot({ path: saveArtifact(`network-map-${name}-${scheme}.png`) });
        await page.close();
      }
    }
    const { page } = await inspector({ conns: manyServers(), size: BIG });
    await page.locator('button', { hasText: /^Trace all 8$/ }).click();
    await waitFor(async () => /8 routes/.test(await viewText(page)), { timeout: 20000, message: 'all routes' });
    await page.screenshot({ path: saveArtifact('network-map-all-big-dark.png') });
    await page.close();
  });
});
