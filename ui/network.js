// The Network tab: the machine's rate, new apps online, the apps that use the network and
// the block rules; and the app inspector with its connections. Drawn from the state's
// "network" section and /api/netapp, route traces from /api/trace. Needs markup.js, formats.js,
// parts.js and netmap.js.
'use strict';

(function () {
  const { esc } = window.Markup;
  const { fmtRate, pct } = window.Formats;
  const { num, ICON, sparkline, appIcon, switchControl, actionButton, actionLink } = window.Parts;

  const INSPECTOR_MS = 2500;
  const TRACE_MS = 1200;
  const MAX_TRACED = 8;
  const EXTRA_POLLS = 15;

  function plural(n, word) { return n + ' ' + word + (n === 1 ? '' : 's'); }
  function list(v) { return Array.isArray(v) ? v : []; }
  function count(v) { return num(v) ? v : 0; }

  // page: { ui, state(), term(key, fallback), api(path, init), render() }
  window.NetworkTab = function (page) {
    const ui = page.ui;
    const firewallName = () => page.term('firewall', 'Windows Firewall');
    const systemName = () => page.term('system', 'Windows');
    const capital = (s) => s.charAt(0).toUpperCase() + s.slice(1);

    function body(n) {
      if (ui.netKey) return inspector(n);
      let html = rateCard(n);
      const fresh = list(n.newApps);
      if (ui.geek && fresh.length) {
        html += '<div class="card net-new"><div class="card-head"><span class="card-title">New apps online</span></div>' +
          '<ul class="net-list">' + fresh.slice(0, 5).map((a) =>
            '<li><span class="muted net-time">' + esc(a.time) + '</span><span class="net-name">' + esc(a.name) +
            '</span></li>').join('') + '</ul></div>';
      }
      html += appsCard(n);
      const rules = list(n.blocked);
      if (ui.geek && rules.length) {
        html += '<div class="card net-blocked"><div class="card-head"><span class="card-title">Blocked</span>' +
          '<span class="card-right">' + actionLink(esc(capital(firewallName())), 'app.openFirewall') + '</span></div>' +
          '<ul class="net-list">' + rules.map((r) =>
            '<li><span class="net-name">' + esc(r.label) + (r.ip ? ' (server)' : '') + '</span>' +
            actionButton('Unblock', 'net.unblock', { rule: r.name }, 'small') + '</li>').join('') + '</ul></div>';
      }
      return html;
    }

    function rateCard(n) {
      let html = '<div class="card net-rate"><div class="net-rates">' +
        '<div><span class="muted">↓ Download</span> <b>' + esc(fmtRate(n.down)) + '</b></div>' +
        '<div><span class="muted">↑ Upload</span> <b>' + esc(fmtRate(n.up)) + '</b></div></div>' +
        sparkline(list(n.history), 'Network use, last minute');
      if (ui.geek) {
        html += '<label class="row"><span class="row-label">Tell me when an app goes online for the first time</span>' +
          switchControl('netAlerts', n.alerts === true) + '</label>';
      }
      return html + '</div>';
    }

    function appLine(a) {
      const parts = [];
      if (count(a.count) > 0) parts.push(plural(a.count, 'connection'));
      if (count(a.servers) > 0) parts.push(plural(a.servers, 'server'));
      const ports = list(a.listening);
      if (ports.length) parts.push('listening on ' + plural(ports.length, 'port'));
      return parts.join(' · ');
    }

    function appsCard(n) {
      const apps = list(n.apps);
      let html = '<div class="card net-apps"><div class="card-head"><span class="card-title">Apps using the network</span>' +
        '<span class="card-right">' + apps.length + '</span></div>';
      if (!apps.length) {
        html += '<div class="muted">Watching for apps that use the network… (the list fills in a few seconds after the app starts)</div>';
      } else {
        html += '<ul class="net-list net-app-rows">' + apps.map((a) =>
          '<li><button type="button" class="net-app" data-act="ui.netOpen" data-key="' + esc(a.key) + '">' +
          appIcon(a.icon, 24) + '<span class="net-app-main"><span class="net-name">' + esc(a.name) + '</span>' +
          '<span class="muted net-sub">' + esc(appLine(a)) + '</span></span>' +
          (a.blocked === true ? '<span class="pill red">Blocked</span>' : '') +
          '<span class="chevron">›</span></button></li>').join('') + '</ul>';
      }
      html += '<div class="hint">Click an app to see who it talks to, where those servers are on a map, and to block it.</div>';
      html += '<div class="faint">' + (count(n.updates) > 0
        ? esc(systemName()) + ' reports ' + esc(plural(count(n.rawConns), 'network connection')) + ' on this PC.'
        : 'Starting to watch the network…') + '</div>';
      return html + '</div>';
    }

    // ------------------------------------------------------------ inspector

    function ruleFor(n, path) {
      if (!path) return null;
      const lower = String(path).toLowerCase();
      return list(n.blocked).find((r) => r.program && String(r.program).toLowerCase() === lower) || null;
    }

    function inspector(n) {
      keepPolling();
      let html = '<div class="net-back">' + actionLink(ICON.back + '<span>All apps</span>', 'ui.netClose') + '</div>';
      const d = ui.netDetails;
      if (d === undefined || d === 'loading') return html + '<div class="loading-note">Loading…</div>';
      if (d === null || typeof d !== 'object' || !d.app) {
        return html + '<div class="card"><div class="muted">This app isn\'t connected any more.</div></div>';
      }
      const a = d.app;
      const rule = ruleFor(n, a.path);
      let button = '';
      if (rule) button = actionButton('Unblock', 'net.unblock', { rule: rule.name }, 'small');
      else if (a.canBlock === true) {
        button = actionButton('Block internet', 'net.blockApp', { key: a.key }, 'small danger',
          ' data-name="' + esc(a.name) + '"');
      }
      html += '<div class="card net-head">' + appIcon(d.icon, 40) + '<div class="net-head-main">' +
        '<div class="net-head-name">' + esc(a.name) + '</div><div class="muted">' + esc(a.company) + '</div></div>' +
        button + '</div>';
      const ports = list(a.listening);
      const facts = [
        ['File', a.path || '–'],
        ['Started', a.started || '–'],
        ['Processes', String(list(a.pids).length)],
        ['Memory', (Number(a.memoryGB) || 0).toFixed(2) + ' GB · CPU ' + pct(a.cpu)],
      ];
      if (ports.length) facts.push(['Listening', (ports.length === 1 ? 'port ' : 'ports ') + ports.slice(0, 12).join(', ')]);
      html += '<div class="card net-facts"><dl>' + facts.map(([k, v]) =>
        '<dt class="muted">' + esc(k) + '</dt><dd>' + esc(v) + '</dd>').join('') + '</dl></div>';
      html += mapSlot(d);
      html += traceCard();
      html += connectionsCard(list(a.conns), n);
      queueMicrotask(drawMap);  // once this drawing is in the page
      return html;
    }

    function where(c) {
      const info = c.info && typeof c.info === 'object' ? c.info : null;
      if (info) {
        const place = [info.city, info.country].filter((x) => x).join(', ');
        const text = [info.org, place].filter((x) => x).join(' · ');
        if (text) return text;
      }
      if (c.kind === 'local') return 'Your local network';
      return 'Looking up…';
    }

    function connectionsCard(conns, n) {
      const servers = internetServers(conns);
      let traceAll = '';
      if (servers.length >= 2) {
        const m = Math.min(servers.length, MAX_TRACED);
        traceAll = actionButton('Trace all ' + m, 'ui.netTraceAll', null, 'small' + (ui.trace && ui.trace.all ? ' accent' : '')) + ' ';
      }
      let html = '<div class="card net-conns"><div class="card-head"><span class="card-title">Connections</span>' +
        '<span class="card-right">' + traceAll + conns.length + '</span></div>';
      if (!conns.length) return html + '<div class="muted">No open connections right now.</div></div>';
      html += '<ul class="net-list">' + conns.map((c) => {
        const label = c.host || c.remoteIP;
        let buttons = '';
        if (c.kind === 'internet') {
          const lit = ui.trace && !ui.trace.all && ui.trace.ips[0] === c.remoteIP ? ' accent' : '';
          buttons += actionButton('Trace', 'ui.netTrace', null, 'small' + lit, ' data-ip="' + esc(c.remoteIP) +
            '" data-label="' + esc(label) + '" title="Show the route your data takes to this server"');
        }
        if (c.kind === 'internet' && n.canBlock === true) {
          buttons += actionButton('Block', 'net.blockServer', { ip: c.remoteIP, label: label }, 'small',
            ' data-name="' + esc(label) + '"');
        }
        return '<li><span class="net-app-main"><span class="net-name" title="' + esc(c.remoteIP) + '">' + esc(label) +
          '</span><span class="muted net-sub">' + esc(where(c) + ' · port ' + c.remotePort + ' · ' + c.state) +
          '</span></span>' + buttons + '</li>';
      }).join('') + '</ul>';
      return html + '</div>';
    }

    // ------------------------------------------------------------ map

    // The internet servers of the connections, in connection order, each once with its name.
    function internetServers(conns) {
      const seen = new Set();
      const out = [];
      for (const c of conns) {
        if (c.kind !== 'internet' || !c.remoteIP || seen.has(c.remoteIP)) continue;
        seen.add(c.remoteIP);
        out.push({ ip: String(c.remoteIP), label: String(c.host || c.remoteIP) });
      }
      return out;
    }

    function traceHasData(t) {
      return !!t && Object.values(t.data).some((r) => r && Array.isArray(r.hops) && r.hops.length > 0);
    }

    // The map's element: Leaflet owns what is inside it, so redraws only show or hide it.
    function mapSlot(d) {
      const located = list(d.app.conns).some((c) => c.info && c.info.hasLoc === true);
      const shown = (located || traceHasData(ui.trace)) && !window.NetMap.unavailable();
      return '<div class="net-map" data-keep="netmap"' + (shown ? '' : ' style="display:none"') + '></div>';
    }

    function drawMap() {
      const d = ui.netDetails;
      if (ui.tab !== 'network' || !ui.netKey || !d || typeof d !== 'object' || !d.app) return;
      const slot = document.querySelector('#view [data-keep="netmap"]');
      if (!slot || slot.style.display === 'none') return;
      window.NetMap.updateMap(slot, window.NetMap.marksOf(d, ui.trace));
    }

    // ------------------------------------------------------------ route traces

    const placeOf = (info) => window.NetMap.placeName(info);

    function hopPlace(h) {
      if (!h.ip) return 'No answer';
      if (h.kind === 'local') return 'Your network / your provider';
      if (h.info && h.info.hasLoc) return [placeOf(h.info), h.info.org].filter((x) => x).join(' · ');
      return 'Looking up…';
    }

    const hopsOf = (r) => (r && Array.isArray(r.hops) ? r.hops : []);
    const isRunning = (r) => !r || r.running === true;
    const unlocated = (r) => hopsOf(r).some((h) => h.kind === 'internet' && !(h.info && h.info.hasLoc === true));
    const msText = (h) => (h && num(h.ms) && h.ms >= 0 ? h.ms + ' ms' : '–');

    function traceStatus(t) {
      const first = t.data[t.ips[0]];
      if (first && first.error) return esc(first.error);
      if (t.ips.some((ip) => isRunning(t.data[ip]))) {
        return 'Tracing… ' + Math.max(0, Math.floor((Date.now() - t.started) / 1000)) + ' s';
      }
      if (!t.all) return esc(plural(hopsOf(first).length, 'stop'));
      return esc(plural(t.ips.length, 'route'));
    }

    function oneRoute(t) {
      const hops = hopsOf(t.data[t.ips[0]]);
      if (!hops.length) return '<div class="muted">Following the route, router by router…</div>';
      return '<ul class="net-list">' + hops.map((h) =>
        '<li><span class="net-badge">' + esc(h.n) + '</span><span class="net-app-main"><span class="net-name">' +
        esc(hopPlace(h)) + '</span><span class="muted net-sub">' + esc(h.ip || '*') + '</span></span>' +
        '<span class="muted">' + esc(msText(h)) + '</span></li>').join('') + '</ul>';
    }

    // The located stops' places, the same place twice in a row written once.
    function placesOn(r) {
      const places = [];
      for (const h of hopsOf(r)) {
        if (!(h.info && h.info.hasLoc === true)) continue;
        const p = placeOf(h.info);
        if (p && places[places.length - 1] !== p) places.push(p);
      }
      return places;
    }

    function manyRoutes(t) {
      if (!t.ips.some((ip) => hopsOf(t.data[ip]).length)) {
        return '<div class="muted">Following the route, router by router…</div>';
      }
      return '<ul class="net-list">' + t.ips.map((ip) => {
        const r = t.data[ip];
        const hops = hopsOf(r);
        const running = isRunning(r);
        const places = placesOn(r);
        const way = running ? 'Tracing…' : places.length ? 'You → ' + places.join(' → ') : 'No places found on the way';
        const answered = hops.filter((h) => num(h.ms) && h.ms >= 0);
        const time = running ? '…' : msText(answered[answered.length - 1]);
        const name = t.names[ip] || ip;
        return '<li><span class="net-badge">' + (running ? '…' : esc(hops.length)) + '</span>' +
          '<span class="net-app-main"><span class="net-name" title="' + esc(ip) + '">' + esc(name) + '</span>' +
          '<span class="muted net-sub">' + esc(way) + '</span></span><span class="muted">' + esc(time) + '</span>' +
          actionLink('Stops', 'ui.netTrace', null, ' data-ip="' + esc(ip) + '" data-label="' + esc(name) + '"') + '</li>';
      }).join('') + '</ul>';
    }

    function traceCard() {
      const t = ui.trace;
      if (!t) return '';
      const title = (t.all ? 'Where ' : 'Route to ') + esc(t.label) + (t.all ? ' goes' : '');
      let html = '<div class="card net-trace"><div class="card-head"><span class="card-title">' + title +
        '</span><span class="card-right">' + traceStatus(t) + ' ' + actionLink('Close', 'ui.netTraceClose') +
        '</span></div>';
      html += t.all ? manyRoutes(t) : oneRoute(t);
      return html + '<div class="hint">Each stop is a router your data passes through. Some routers don\'t answer, ' +
        'and places are approximate.</div></div>';
    }

    // Asks for every address still worth asking; polls again while a route runs or waits for
    // its places (then at most 15 more times). Replies for a trace no longer shown are dropped.
    async function pollTrace(t) {
      if (ui.trace !== t || ui.tab !== 'network') return;
      const wanted = t.ips.filter((ip) => { const r = t.data[ip]; return isRunning(r) || unlocated(r); });
      await Promise.all(wanted.map(async (ip) => {
        try {
          const reply = await page.api('/api/trace?ip=' + encodeURIComponent(ip));
          if (ui.trace === t && reply && typeof reply === 'object') t.data[ip] = reply;
        } catch (e) {
          // Retried at the next poll.
        }
      }));
      if (ui.trace !== t) return;
      page.render();
      const running = t.ips.some((ip) => isRunning(t.data[ip]));
      const waiting = t.ips.some((ip) => unlocated(t.data[ip]));
      if (running || (waiting && t.extra++ < EXTRA_POLLS)) {
        clearTimeout(ui.traceTimer);
        ui.traceTimer = setTimeout(() => pollTrace(t), TRACE_MS);
      }
    }

    async function startTrace(ips, label, names, all) {
      clearTimeout(ui.traceTimer);
      const t = { ips, label, names, all, data: {}, started: Date.now(), extra: 0 };
      ui.trace = t;
      page.render();
      await Promise.all(ips.map(async (ip) => {
        try {
          await page.api('/api/action', {
            method: 'POST', headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ action: 'net.trace', ip }),
          });
        } catch (e) {
          // Errors are ignored: the poll shows what the program knows.
        }
      }));
      pollTrace(t);
    }

    function traceOne(el) {
      const ip = el.dataset.ip || '';
      const label = el.dataset.label || ip;
      startTrace([ip], label, { [ip]: label }, false);
    }

    function traceAll() {
      const d = ui.netDetails;
      if (!d || typeof d !== 'object' || !d.app) return;
      const servers = internetServers(list(d.app.conns)).slice(0, MAX_TRACED);
      if (!servers.length) return;
      const names = {};
      for (const s of servers) names[s.ip] = s.label;
      startTrace(servers.map((s) => s.ip), String(d.app.name || ''), names, true);
    }

    function closeTrace() {
      clearTimeout(ui.traceTimer);
      ui.trace = null;
      page.render();
    }

    async function loadDetails() {
      const key = ui.netKey;
      if (!key) return;
      try {
        const reply = await page.api('/api/netapp?key=' + encodeURIComponent(key));
        if (ui.netKey !== key) return;  // another app was opened meanwhile
        ui.netDetails = reply && typeof reply === 'object' ? reply : null;
      } catch (e) {
        // Retried at the next poll.
      }
      if (ui.tab === 'network' && ui.netKey === key) page.render();
    }

    function schedule() {
      clearTimeout(ui.netTimer);
      ui.netTimer = setTimeout(async () => {
        ui.netTimer = null;
        if (ui.tab !== 'network' || !ui.netKey) return;  // switching away stops the requests
        await loadDetails();
        if (ui.tab === 'network' && ui.netKey && !ui.netTimer) schedule();
      }, INSPECTOR_MS);
    }

    // Drawing the inspector on the Network tab (again) keeps its requests going.
    function keepPolling() {
      if (!ui.netTimer) schedule();
    }

    function open(el) {
      ui.netKey = el.dataset.key || '';
      ui.netDetails = 'loading';
      ui.trace = null;
      window.NetMap.dropMap();
      clearTimeout(ui.traceTimer);
      clearTimeout(ui.netTimer);
      ui.netTimer = null;
      page.render();
      loadDetails();
    }

    function close() {
      ui.netKey = null;
      ui.netDetails = null;
      ui.trace = null;
      window.NetMap.dropMap();
      clearTimeout(ui.traceTimer);
      clearTimeout(ui.netTimer);
      ui.netTimer = null;
      page.render();
    }

    const confirmations = {
      'net.blockApp': (el) => ['Block ' + (el.dataset.name || '') + ' from the internet?',
        capital(firewallName()) + ' will stop it from connecting out. ' + systemName() +
        ' asks for permission first. You can unblock it any time.', 'Block', true],
      'net.blockServer': (el) => ['Block ' + (el.dataset.name || '') + '?',
        'No app on this PC will be able to connect to this server. ' + systemName() +
        ' asks for permission first.', 'Block server', true],
    };

    return {
      body, confirmations,
      local: {
        'ui.netOpen': open, 'ui.netClose': close, 'ui.netTrace': traceOne, 'ui.netTraceAll': traceAll,
        'ui.netTraceClose': closeTrace,
      },
    };
  };
})();
