// Quorvane+ page: polls the state document, draws the current tab from it and turns every
// click into a posted action. Plain script, no framework; everything it needs is embedded.
'use strict';

(function () {
  // ---------------------------------------------------------------- start parameters

  const params = new URLSearchParams(location.search);
  const token = params.get('t') || '';
  const bigWindow = params.get('big') === '1';
  const TABS = ['boost', 'vram', 'disk', 'network'];

  // Local storage may be missing or refuse access; the defaults are used then.
  function stored(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }
  function store(key, value) {
    try { window.localStorage.setItem(key, value); } catch (e) { /* kept for this page only */ }
  }

  // What the user has chosen or opened; lives only in this page.
  const ui = {
    tab: TABS.includes(stored('tab')) ? stored('tab') : 'boost',
    geek: stored('geek') === '1',
    folds: { activity: true, settings: false, tips: false, ollamaSettings: false },
    menu: null,
    dialog: null,
    showAllModels: false,
    speedModel: '',
    ollamaDraft: null,
    scanTarget: '', mapPath: '', mapData: null, mapKey: '', mapLoading: false,
    netKey: null, netDetails: null, netTimer: null, trace: null, traceTimer: null,
    failedIcons: new Set(),
    offline: false,
    whatsNewShown: false,
  };

  // The last state document, merged: each reply's top-level keys replace the same keys here.
  let state = null;
  let quitting = false;

  const $ = (id) => document.getElementById(id);
  const view = $('view');
  const dock = $('dock');
  const overlay = $('overlay');
  const toastBox = $('toast');

  // ---------------------------------------------------------------- small helpers

  // Escaping, the in-place update and the gauges come from markup.js and gauges.js.
  const { esc, patch } = window.Markup;
  const { ring } = window.Gauges;

  // Action parameters, carried in an attribute as JSON.
  function params_(obj) { return esc(JSON.stringify(obj)); }

  function num(v) { return typeof v === 'number' && isFinite(v); }
  function has(obj, key) { return obj != null && Object.prototype.hasOwnProperty.call(obj, key); }
  function plural(n, word) { return n + ' ' + word + (n === 1 ? '' : 's'); }

  // The operating system's own nouns, as the program reports them (Linux says "Trash" …).
  function term(key, fallback) {
    const p = state && state.platform;
    return p && typeof p[key] === 'string' && p[key] ? p[key] : fallback;
  }
  function systemName() { return term('system', 'Windows'); }

  // ---------------------------------------------------------------- formats (binary units)

  const KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;

  function fmtSize(bytes) {
    const b = Number(bytes) || 0;
    if (b >= TB) return (b / TB).toFixed(2) + ' TB';
    if (b >= GB) return (b / GB >= 100 ? Math.round(b / GB) : (b / GB).toFixed(1)) + ' GB';
    if (b >= MB) return Math.round(b / MB) + ' MB';
    if (b >= KB) return Math.round(b / KB) + ' KB';
    return Math.round(b) + ' B';
  }

  function fmtGB(gb) {
    const g = Number(gb) || 0;
    if (g >= 10) return Math.round(g) + ' GB';
    return String(Math.round(g * 10) / 10) + ' GB';
  }

  function fmtRate(bytesPerSec) {
    const m = (Number(bytesPerSec) || 0) / MB;
    if (m >= 10) return Math.round(m) + ' MB/s';
    if (m >= 0.1) return m.toFixed(1) + ' MB/s';
    return Math.round((Number(bytesPerSec) || 0) / KB) + ' KB/s';
  }

  function fmtMBs(mbPerSec) {
    const m = Number(mbPerSec) || 0;
    return m >= 10 ? String(Math.round(m)) : m.toFixed(1);
  }

  function pct(v) { return Math.round(Number(v) || 0) + '%'; }

  function fmtSecs(seconds) {
    const n = Math.round(Number(seconds) || 0);
    if (n < 60) return n + ' s';
    const m = Math.floor(n / 60), s = n % 60;
    return s ? m + ' min ' + s + ' s' : m + ' min';
  }

  // First few names joined, then " and {n} more".
  function joinFirst(names, count) {
    const list = (names || []).map(String);
    if (list.length <= count) return list.join(', ');
    return list.slice(0, count).join(', ') + ' and ' + (list.length - count) + ' more';
  }

  // ---------------------------------------------------------------- icon words and line icons

  const ICON_WORDS = {
    bolt: '⚡', tortoise: '🐢', leaf: '🍃', gauge: '🏎️',
    sun: '☀️', moon: '🌙', eye: '👀', pause: '⏸️',
    flame: '🔥', snow: '❄️', memory: '🧠', gpu: '🎮',
    disk: '💽', cpu: '🧮', globe: '🌐', wand: '🪄',
    eject: '⏏️', power: '⏹️', check: '✅', robot: '🤖',
    sparkles: '✨', brain: '🧠', chip: '🧩', restart: '🔁',
    timer: '⏱️', sliders: '🎚️', clock: '⏰', warn: '⚠️',
  };
  function emoji(word) {
    return '<span class="emoji" aria-hidden="true">' +
      (has(ICON_WORDS, word) ? ICON_WORDS[word] : '•') + '</span>';
  }

  function lineIcon(paths, extra) {
    return '<svg class="line-icon' + (extra ? ' ' + extra : '') + '" viewBox="0 0 24 24" ' +
      'aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" ' +
      'stroke-linecap="round" stroke-linejoin="round">' + paths + '</svg>';
  }
  const ICON = {
    chevronDown: lineIcon('<path d="M6 9l6 6 6-6"/>'),
    chevronRight: lineIcon('<path d="M9 6l6 6-6 6"/>', 'chevron-right'),
    back: lineIcon('<path d="M15 5l-7 7 7 7"/><path d="M8 12h12"/>'),
    house: lineIcon('<path d="M4 11l8-7 8 7"/><path d="M6 10v10h12V10"/><path d="M10 20v-6h4v6"/>'),
    drive: lineIcon('<rect x="3" y="6" width="18" height="12" rx="3"/><path d="M7 14h5"/><circle cx="16.5" cy="14" r="1" fill="currentColor"/>'),
    usb: lineIcon('<rect x="7" y="9" width="10" height="13" rx="2"/><path d="M9 9V3h6v6"/><path d="M11 5.5h0M13 5.5h0"/>'),
    plus: lineIcon('<path d="M12 5v14M5 12h14"/>'),
    minus: lineIcon('<path d="M5 12h14"/>'),
    folder: lineIcon('<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><path d="M3 11h18"/>'),
    search: lineIcon('<circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/>'),
    stop: lineIcon('<rect x="6" y="6" width="12" height="12" rx="2.5" fill="currentColor" stroke="none"/>'),
    refresh: lineIcon('<path d="M20 11a8 8 0 1 0-2.3 5.7"/><path d="M20 4v7h-7"/>'),
    palette: lineIcon('<path d="M12 3a9 9 0 1 0 0 18c1.4 0 2-1 2-2 0-1.6-1.5-2 0-3.2.8-.6 2-.3 3.3-.3A3.7 3.7 0 0 0 21 11.8C21 7 17 3 12 3z"/><circle cx="7.5" cy="11" r="1.3" fill="currentColor" stroke="none"/><circle cx="10.5" cy="7" r="1.3" fill="currentColor" stroke="none"/><circle cx="15.5" cy="7.5" r="1.3" fill="currentColor" stroke="none"/>'),
    bigWindow: lineIcon('<rect x="3" y="5" width="18" height="14" rx="2.5"/><path d="M9 5v14"/>'),
    tick: lineIcon('<path d="M5 12.5l4.5 4.5L19 7.5"/>', 'tick'),
  };

  // ---------------------------------------------------------------- drawing helpers

  // A small filled line chart, stretched to the width.
  function sparkline(values, tip) {
    const v = (values || []).map(Number).filter((x) => isFinite(x)).map((x) => Math.max(0, x));
    if (v.length < 2) return '';
    const max = Math.max(1, ...v);
    const step = 300 / (v.length - 1);
    const line = v.map((x, i) =>
      (i ? 'L' : 'M') + (i * step).toFixed(1) + ' ' + (35 - (x / max) * 34).toFixed(2)).join(' ');
    return '<svg class="sparkline" viewBox="0 0 300 36" preserveAspectRatio="none"' +
      (tip ? ' role="img" aria-label="' + esc(tip) + '"' : ' aria-hidden="true"') + '>' +
      (tip ? '<title>' + esc(tip) + '</title>' : '') +
      '<path class="spark-area" d="' + line + ' L300 36 L0 36 Z"/>' +
      '<path class="spark-line" d="' + line + '" vector-effect="non-scaling-stroke"/></svg>';
  }

  // An app's icon, or a placeholder when there is none or it failed to load once.
  function appIcon(url, size) {
    const px = size || 24;
    if (!url || ui.failedIcons.has(url)) {
      return '<span class="app-icon placeholder" style="width:' + px + 'px;height:' + px +
        'px;font-size:' + Math.round(px * 0.62) + 'px" aria-hidden="true">▣</span>';
    }
    return '<img class="app-icon" src="' + esc(url) + '" width="' + px + '" height="' + px + '" alt="">';
  }

  function switchControl(name, checked, disabled) {
    return '<span class="switch"><input type="checkbox" role="switch" name="' + esc(name) + '"' +
      (checked ? ' checked' : '') + (disabled ? ' disabled' : '') + '><span class="knob"></span></span>';
  }

  function actionButton(label, action, p, cls, extra) {
    return '<button type="button" class="btn' + (cls ? ' ' + cls : '') + '" data-act="' + action + '"' +
      (p ? ' data-p="' + params_(p) + '"' : '') + (extra || '') + '>' + label + '</button>';
  }

  function actionLink(label, action, p, extra) {
    return '<button type="button" class="link" data-act="' + action + '"' +
      (p ? ' data-p="' + params_(p) + '"' : '') + (extra || '') + '>' + label + '</button>';
  }

  // A section that opens and closes; a closed one's content is not built at all.
  function fold(key, title, right, body) {
    const open = !!ui.folds[key];
    return '<section class="fold' + (open ? ' open' : '') + '">' +
      '<button type="button" class="fold-head" data-fold="' + key + '" aria-expanded="' + open + '">' +
      ICON.chevronRight + '<span class="fold-title">' + title + '</span>' +
      '<span class="fold-right">' + right + '</span></button>' +
      (open ? '<div class="fold-body">' + body() + '</div>' : '') + '</section>';
  }

  function geekLink() {
    return ' ' + actionLink('Geek mode', 'ui.geek');
  }

  function simpleNote(text) {
    return '<p class="simple-note">' + text + geekLink() + '</p>';
  }

  // ---------------------------------------------------------------- server calls

  // A program that stops answering must not stall the page: a poll gives up after 5 s,
  // an action (which may copy or remove files first) after 30 s.
  async function api(path, init, timeoutMs) {
    const options = Object.assign({ cache: 'no-store' }, init || {});
    options.headers = Object.assign({ 'X-Token': token }, (init && init.headers) || {});
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs || 5000);
    options.signal = abort.signal;
    try {
      const reply = await fetch(path, options);
      if (!reply.ok) throw new Error('HTTP ' + reply.status);
      return await reply.json();
    } finally {
      clearTimeout(timer);
    }
  }

  let pollTimer = 0;

  async function refresh() {
    if (quitting) return;
    clearTimeout(pollTimer);
    pollTimer = 0;
    try {
      const doc = await api('/api/state?tab=' + encodeURIComponent(ui.tab));
      if (quitting) return;
      if (doc && typeof doc === 'object') state = Object.assign(state || {}, doc);
      ui.offline = false;
      try {
        applyTheme();
        render();
      } catch (e) {
        console.error(e);
      }
      showWhatsNew();
    } catch (e) {
      if (!ui.offline) {
        ui.offline = true;
        showOffline();
      }
    }
    if (quitting) return;
    clearTimeout(pollTimer);
    pollTimer = setTimeout(refresh, ui.tab === 'disk' ? 1500 : 1000);
  }

  // Posts one action; its message (or the failure) shows as a toast, then the page polls.
  async function act(action, fields) {
    let reply = null;
    try {
      reply = await api('/api/action', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(Object.assign({ action: action }, fields || {})),
      }, 30000);
      if (reply && typeof reply === 'object' && reply.message) toast(String(reply.message));
    } catch (e) {
      toast("Quorvane+ didn't answer.");
    }
    await refresh();
    return reply;
  }

  function showOffline() {
    patch(view, '<div class="content"><div class="offline">' +
      '<div class="offline-title">Quorvane+ isn\'t running.</div>' +
      '<div class="offline-text">Start it again from the Start menu or its icon, then this window reconnects.</div>' +
      '</div></div>');
    patch(dock, '');
    dock.hidden = true;
  }

  // ---------------------------------------------------------------- theme

  function applyTheme() {
    const root = document.documentElement;
    const theme = state && state.theme;
    let dark;
    if (theme && typeof theme.dark === 'boolean') {
      dark = theme.dark;
    } else {
      // No theme from the program yet: follow the desktop's light or dark setting.
      dark = !(window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches);
    }
    root.setAttribute('data-theme', dark ? 'dark' : 'light');
    if (theme && theme.background) root.style.setProperty('--bg', theme.background);
    else root.style.removeProperty('--bg');
    if (theme && theme.card) root.style.setProperty('--card', theme.card);
    else root.style.removeProperty('--card');
  }

  // ---------------------------------------------------------------- drawing

  function render() {
    // While offline the "isn't running" text stays until a poll succeeds again.
    if (!state || quitting || ui.offline) return;
    const focused = document.activeElement;
    // An open drop-down list must not be closed under the user.
    if (focused && focused.tagName === 'SELECT' && view.contains(focused)) return;

    markModes();
    markTabs();

    let content;
    let dockHtml = '';
    try {
      content = buildTab();
      if (!(ui.tab === 'network' && ui.netKey)) content = routineCard() + content;
    } catch (e) {
      content = '<div class="card error-card"><b>This tab couldn\'t be shown.</b>' +
        '<div class="error-message">' + esc(e && e.message ? e.message : e) + '</div>' +
        '<div class="faint">Please send a photo of this to support@quorvane.app so we can fix it.</div></div>';
    }
    try {
      dockHtml = buildDock();
    } catch (e) {
      console.error(e);
    }
    patch(view, '<div class="content">' + content + '</div>');
    patch(dock, dockHtml);
    dock.hidden = !dockHtml;

    drawCaptions();
    $('palette').classList.toggle('on', state.matchWallpaper === true);
    patch($('badges'), badges());
    $('note').textContent = state.version ? 'v' + state.version : '';
  }

  function buildTab() {
    if (ui.tab === 'boost') return state.boost ? boostTab(state.boost) : loading();
    // The VRAM, Disk and Network views are drawn from their own sections once those exist.
    return loading();
  }

  function buildDock() {
    if (ui.tab === 'boost' && state.boost) return boostDock(state.boost);
    return '';
  }

  function loading() { return '<div class="loading-note">Loading…</div>'; }

  function badges() {
    const b = state.boost;
    let html = '';
    if (b && b.active) html += '<span class="badge boosting">⚡ Boosting</span>';
    if (b && b.ollama && b.ollama.running) {
      html += '<span class="badge ai" title="Ollama is running – tuned by Quorvane+">🤖 AI ready</span>';
    }
    if (state.isAdmin) html += '<span class="badge admin" title="Running as administrator">Admin</span>';
    return html;
  }

  function drawCaptions() {
    const b = state.boost;
    if (b) {
      $('caption-boost').textContent = b.active ? 'Boosting'
        : b.autopilot && b.autopilot.enabled ? 'AI Boost · watching' : 'AI Boost';
    }
    const gauges = (b && b.gauges) || (state.vram && state.vram.gauges);
    if (gauges && gauges.memDetail) $('caption-vram').textContent = gauges.memDetail + ' memory';
    const n = state.network;
    if (n && has(n, 'down')) {
      $('caption-network').textContent = '↓ ' + fmtRate(n.down) + ' · ↑ ' + fmtRate(n.up);
    }
    $('caption-disk').textContent = 'Disk';
  }

  // ---------------------------------------------------------------- modes and tabs

  const MODE_CAPTIONS = {
    simple: 'Simple: just the essentials – Autopilot does the rest.',
    geek: 'Geek: every detail and setting.',
  };

  function markModes() {
    for (const button of document.querySelectorAll('[data-mode]')) {
      const on = (button.dataset.mode === 'geek') === ui.geek;
      button.classList.toggle('on', on);
      button.setAttribute('aria-pressed', String(on));
    }
    $('modeCaption').textContent = MODE_CAPTIONS[ui.geek ? 'geek' : 'simple'];
  }

  function markTabs() {
    for (const tile of document.querySelectorAll('[data-tab]')) {
      const on = tile.dataset.tab === ui.tab;
      tile.classList.toggle('on', on);
      tile.setAttribute('aria-current', on ? 'page' : 'false');
    }
  }

  function setMode(geek) {
    ui.geek = geek;
    store('geek', geek ? '1' : '0');
    markModes();
    view.scrollTop = 0;
    render();
  }

  function setTab(tab) {
    if (!TABS.includes(tab)) return;
    ui.tab = tab;
    store('tab', tab);
    closeOverlay();
    markTabs();
    view.scrollTop = 0;
    render();
    refresh();
  }

  // ---------------------------------------------------------------- routine card (every tab)

  function routineCard() {
    const r = state.routines;
    if (!r || typeof r !== 'object') return '';
    const items = Array.isArray(r.items) ? r.items : [];
    if (!items.length) {
      if (ui.tab === 'boost' && r.ready === false) {
        return '<div class="card routine learning">' + emoji('brain') +
          '<span>Learning your routine – day ' + esc(r.day) + ' of 7. After a week it suggests what ' +
          'Autopilot can do for you in Boost, VRAM, Disk and Network.</span></div>';
      }
      return '';
    }
    const b = state.boost;
    const autopilotOff = !!(b && b.settings && b.settings.autopilot === false);
    let html = '';
    for (const item of items) {
      if (item.state === 'suggested') {
        html += '<div class="card routine suggested">' +
          '<div class="routine-kicker">✨ Learned this week</div>' +
          '<div class="routine-title">' + esc(item.title) + '</div>' +
          '<div class="routine-detail">' + esc(item.detail) +
          (autopilotOff ? ' (Runs when Autopilot is on.)' : '') + '</div>' +
          '<div class="button-row">' +
          actionButton('Yes, do it automatically', 'routine.answer', { id: item.id, yes: true }, 'accent') +
          actionButton('No thanks', 'routine.answer', { id: item.id, yes: false }) +
          '</div></div>';
      } else {
        html += '<div class="card routine on">' + emoji('clock') +
          '<div class="routine-body"><div class="routine-title">' + esc(item.title) + '</div>' +
          (ui.geek && item.detail ? '<div class="routine-detail">' + esc(item.detail) + '</div>' : '') +
          '</div>' +
          actionLink('Stop', 'routine.answer', { id: item.id, yes: false },
            ' title="Autopilot stops doing this"') + '</div>';
      }
    }
    return html;
  }

  // ---------------------------------------------------------------- Boost tab

  function boostTab(b) {
    let html = gaugesRow(b.gauges);
    if (b.throttling === true) {
      html += banner('flame', '', 'Your PC is slowing itself down to stay cool or save power. ' +
        'Keep it plugged in with the vents clear.');
    }
    if (b.warning && typeof b.warning === 'object') {
      html += banner('memory', b.warning.title, b.warning.detail);
    }
    html += appCard(b);
    html += autopilotCard(b.autopilot);
    if (b.ollama && typeof b.ollama === 'object') html += ollamaCard(b.ollama);
    if (b.shared && typeof b.shared === 'object') html += sharedCard(b.shared);
    if (ui.geek) {
      html += settingsCard(b.settings);
      html += tipsCard(b.tips);
    } else {
      html += simpleNote('Autopilot boosts your busiest app and tunes local AI by itself. ' +
        'Switch to Geek for every setting, the activity log and tips.');
    }
    return html;
  }

  function gaugesRow(g) {
    if (!g || typeof g !== 'object') return '';
    return '<div class="card gauges">' + window.Gauges.machineGauges(g, ui.geek) + '</div>';
  }

  function banner(icon, title, text) {
    return '<div class="banner">' + emoji(icon) + '<div>' +
      (title ? '<b>' + esc(title) + '</b>' : '') +
      (text ? '<div>' + esc(text) + '</div>' : '') + '</div></div>';
  }

  function appCard(b) {
    const t = b.target;
    if (!t || typeof t !== 'object') {
      return '<div class="card app-card empty">' +
        '<span class="app-robot" aria-hidden="true">🤖</span><div class="app-main">' +
        '<div class="app-empty-title">Ready to boost your AI</div>' +
        '<div class="muted">Start Ollama, LM Studio, ComfyUI, a video editor, game or music app – ' +
        'Autopilot spots it the moment it gets busy and gives it the whole PC.</div></div></div>';
    }
    const locked = b.active === true ? ' disabled' : '';
    const figuresTip = 'CPU (share of the whole processor) and memory used by the app' +
      (Number(t.processes) > 1 ? ' and its helpers' : '');
    return '<div class="card app-card">' + appIcon(t.icon, 24) +
      '<div class="app-main">' +
      '<div class="app-name-row">' +
      '<span class="dot' + (t.working ? ' on' : '') + '" title="' + (t.working ? 'Working right now' : 'Idle') + '"></span>' +
      '<span class="app-name">' + esc(t.name) + '</span>' +
      '<button type="button" class="chevron" data-act="ui.menu" data-menu="target" ' +
      'title="Pick which app to boost" aria-label="Pick which app to boost"' + locked + '>' +
      ICON.chevronDown + '</button></div>' +
      '<div class="app-runs"><span class="app-runs-text">' + esc(t.runsOn) + '</span>' +
      '<button type="button" class="chevron" data-act="ui.menu" data-menu="workload" ' +
      'title="Set whether it runs on the CPU or the GPU" aria-label="Set whether it runs on the CPU or the GPU"' +
      locked + '>' + ICON.chevronDown + '</button></div></div>' +
      '<div class="app-figures" title="' + figuresTip + '">' +
      '<div class="app-cpu">' + (num(t.cpu) ? pct(t.cpu) : '–') + '</div>' +
      '<div class="app-mem">' + (num(t.memGB) ? fmtGB(t.memGB) : '') + '</div></div></div>';
  }

  function autopilotCard(a) {
    if (!a || typeof a !== 'object') return '';
    const green = a.status === 'Boosting' || a.status === 'Watching';
    let html = '<div class="card autopilot"><div class="card-head"><span class="card-title">Autopilot</span>' +
      (a.status ? '<span class="pill status"><span class="dot' + (green ? ' on' : '') + '"></span>' +
        esc(a.status) + '</span>' : '') + '</div>';

    const now = Array.isArray(a.now) ? a.now : [];
    if (now.length) {
      html += '<div class="sub-head">Right now</div><ul class="now">' + now.map((n) =>
        '<li>' + emoji(n.icon) + '<span>' + esc(n.text) + '</span></li>').join('') + '</ul>';
    }

    const d = a.today;
    if (ui.geek && d && typeof d === 'object' &&
        [d.boosts, d.minutes, d.calmed, d.freedGB].some((v) => Number(v) !== 0 && v != null)) {
      html += '<div class="sub-head">Today</div><div class="today">' +
        figure(Number(d.boosts) || 0, 'boosts') +
        figure(Number(d.minutes) || 0, 'min boosted') +
        figure(Number(d.calmed) || 0, 'apps slowed') +
        figure((Number(d.freedGB) || 0).toFixed(1), 'GB freed') + '</div>';
    }

    html += restartBlock(a.restarts);
    html += learnedBlock(a.learned);

    const activity = Array.isArray(a.activity) ? a.activity : [];
    if (ui.geek && activity.length) {
      html += fold('activity', 'Activity', String(activity.length), () =>
        '<ul class="activity">' + activity.map((e) =>
          '<li><span class="time">' + esc(e.time) + '</span>' + emoji(e.icon) +
          '<span>' + esc(e.text) + '</span></li>').join('') + '</ul>');
    }
    return html + '</div>';
  }

  function figure(value, label) {
    return '<div class="figure"><b>' + esc(value) + '</b><span>' + label + '</span></div>';
  }

  function restartBlock(r) {
    if (!r || typeof r !== 'object') return '';
    const recorded = Number(r.count) > 0 || !!r.last;
    if (!(r.enabled === true || recorded)) return '';
    let html = '<div class="restarts"><div class="sub-head">🔁 Every restart</div>';
    if (r.watching) {
      let text = 'Starting up – ';
      if (r.since) text += r.since + ' since ' + systemName() + ' started. ';
      const calming = Array.isArray(r.calmingNow) ? r.calmingNow : [];
      text += calming.length ? 'Calming ' + joinFirst(calming, 4) + ' until your PC is ready.'
        : 'Watching which apps slow down startup.';
      html += '<div class="live"><span class="dot on"></span><span>' + esc(text) + '</span></div>';
    } else {
      if (r.last && typeof r.last === 'object') {
        html += '<div>Ready ' + esc(r.last.ready) + ' after the last restart';
        if (r.first && Number(r.faster) > 0) {
          html += '<span class="good"> · ' + esc(fmtSecs(r.faster)) + ' faster than the first restart (' +
            esc(r.first) + ')</span>';
        } else if (r.first) {
          html += ' · first restart: ' + esc(r.first);
        }
        html += '</div>';
        const history = Array.isArray(r.history) ? r.history : [];
        if (ui.geek && history.length > 1) {
          html += '<div class="spark" title="Time until the PC was ready, one point per restart (lower is better)">' +
            sparkline(history) + '</div>' +
            '<div class="caption">Last ' + history.length + ' restarts · lower is faster</div>';
        }
      } else if (r.enabled === true) {
        html += '<div class="muted">Learns from every restart: it times how long your PC takes to be ready ' +
          'and calms the startup apps that slow it down. Restart once to start learning.</div>';
      }
      const calms = Array.isArray(r.calms) ? r.calms : [];
      if (calms.length) {
        html += '<div class="muted">Calms at startup: ' +
          esc(ui.geek ? calms.join(', ') : joinFirst(calms, 3)) + '</div>';
      }
      if (r.enabled === true && r.startWithWindows === false) {
        html += '<div class="hint">Turn on <b>Start with ' + esc(systemName()) + '</b> so Quorvane+ can speed up ' +
          'every restart. ' + actionLink('Turn on', 'setting.set', { key: 'startWithWindows', value: true }) + '</div>';
      }
      if (r.enabled === false && ui.geek) {
        html += '<div class="faint">Learning from restarts is off (Settings).</div>';
      }
    }
    return html + '</div>';
  }

  function learnedBlock(learned) {
    if (!Array.isArray(learned)) return '';
    let html = '<div class="sub-head">🧠 Learned on this PC</div>';
    if (!learned.length) {
      return html + '<div class="muted">Learns this PC: every boost teaches Autopilot which apps you use, ' +
        'whether they run on the CPU or GPU, and how soon to boost them next time. It all stays on this PC.</div>';
    }
    html += '<ul class="learned">' + learned.slice(0, ui.geek ? 8 : 3).map((e) => {
      let row = '<li><div>' + esc(e.name) + ' – ' + esc(e.text) + '</div>';
      if (e.prefs) {
        row += '<div class="muted">Your settings: ' + esc(e.prefs) +
          (ui.geek && e.key ? ' ' + actionLink('Use my usual settings', 'learn.resetApp',
            { key: e.key }, ' data-name="' + esc(e.name) + '"') : '') + '</div>';
      }
      return row + '</li>';
    }).join('') + '</ul>';
    if (ui.geek) html += '<div class="links">' + actionLink('Forget what it learned', 'learn.forget') + '</div>';
    return html;
  }

  function gpuSharePill(share) {
    const g = Math.round((Number(share) || 0) * 100);
    if (g >= 99) return '<span class="pill green">100% GPU</span>';
    if (g > 0) return '<span class="pill accent">' + g + '% GPU / ' + (100 - g) + '% CPU</span>';
    return '<span class="pill blue">CPU</span>';
  }

  function ollamaCard(o) {
    const status = o.restarting ? 'Restarting…'
      : o.running ? 'Running' + (o.version ? ' · ' + o.version : '') : 'Not running';
    let html = '<div class="card ollama"><div class="card-head"><span class="card-title">Local AI · Ollama</span>' +
      '<span class="card-right">' + esc(status) + '</span></div>';
    const loaded = Array.isArray(o.loaded) ? o.loaded : [];
    if (o.running) {
      if (loaded.length) {
        html += '<ul class="models">' + loaded.map((m) => '<li><span class="model-name">' + esc(m.name) +
          '</span><span class="muted">' + fmtGB(m.sizeGB) + '</span>' + gpuSharePill(m.gpuShare) + '</li>').join('') + '</ul>';
      } else {
        html += '<div class="muted">No model loaded right now – your VRAM is free for the next one.</div>';
      }
    } else {
      html += '<div class="muted">Open Ollama and Quorvane+ tunes it for speed (flash attention, leaner memory ' +
        'cache, the longest chat that fits) and loads your model ahead of time.</div>';
    }

    const models = Array.isArray(o.models) ? o.models.map(String) : [];
    if (ui.geek && o.running && models.length) {
      if (!models.includes(ui.speedModel)) {
        const firstLoaded = loaded.length ? String(loaded[0].name) : '';
        ui.speedModel = models.includes(firstLoaded) ? firstLoaded
          : models.includes(o.lastModel) ? o.lastModel : models[0];
      }
      html += '<div class="speed-test"><select name="speedModel" aria-label="Model to test">' +
        models.map((m) => '<option value="' + esc(m) + '"' + (m === ui.speedModel ? ' selected' : '') + '>' +
          esc(m) + '</option>').join('') + '</select>' +
        actionButton('Test speed', 'ollama.test', { model: ui.speedModel }, 'small',
          o.testing ? ' disabled' : '') + '</div>';
      let result;
      if (o.testing) result = 'Testing ' + esc(o.testing) + '…';
      else if (o.lastTest && typeof o.lastTest === 'object') {
        result = (Number(o.lastTest.tokensSec) || 0).toFixed(1) + ' words/s (tokens/s, ' + esc(o.lastTest.model) + ')';
      } else result = 'How fast your model answers';
      html += '<div class="muted speed-result">' + result + '</div>';
    }
    if (ui.geek && o.settings && typeof o.settings === 'object') {
      html += fold('ollamaSettings', 'Speed settings', '', () => ollamaSettings(o));
    }
    return html + '</div>';
  }

  const KEEP_ALIVE = [['', 'Default (5 min)'], ['30m', '30 minutes'], ['2h', '2 hours'], ['-1', 'Until unloaded']];
  const CHAT_LENGTH = [[0, 'Default'], [8192, '8K'], [16384, '16K'], [32768, '32K'], [65536, '64K'], [131072, '128K']];

  function ollamaSettings(o) {
    const s = ui.ollamaDraft || o.settings;
    let html;
    if (o.manual) {
      html = '<div class="muted">You set these yourself, so Autopilot leaves them alone. ' +
        actionLink('Let Autopilot decide', 'ollama.auto') + '</div>';
    } else {
      const rec = o.recommended && Number(o.recommended.contextLength);
      html = '<div class="muted">Autopilot sets these for you when Ollama is idle' +
        (rec ? ' (chat length ' + Math.round(rec / 1024) + 'K fits this PC)' : '') +
        '. Changing them restarts Ollama.</div>';
    }
    const row = (label, control) => '<label class="row"><span class="row-label">' + label + '</span>' + control + '</label>';
    html += row('Flash attention (faster, less memory)', switchControl('o.flashAttention', s.flashAttention === true));
    html += row('Smaller memory cache (q8)', switchControl('o.smallerCache', s.smallerCache === true));
    html += row('One model at a time', switchControl('o.oneModel', s.oneModel === true));
    html += row('Keep model loaded', '<select name="o.keepAlive">' + KEEP_ALIVE.map(([v, l]) =>
      '<option value="' + v + '"' + (String(s.keepAlive || '') === v ? ' selected' : '') + '>' + l + '</option>').join('') +
      '</select>');
    html += row('Chat length', '<select name="o.contextLength">' + CHAT_LENGTH.map(([v, l]) =>
      '<option value="' + v + '"' + (Number(s.contextLength || 0) === v ? ' selected' : '') + '>' + l + '</option>').join('') +
      '</select>');
    html += '<div class="button-row end">' +
      (ui.ollamaDraft ? actionButton('Cancel', 'ui.ollamaCancel') : '') +
      actionButton('Apply', 'ui.ollamaApply', null, 'accent', ui.ollamaDraft ? '' : ' disabled') + '</div>';
    return html;
  }

  function sharedCard(s) {
    let html = '<div class="card shared"><div class="card-head"><span class="card-title">No VRAM – using the PC\'s memory</span></div>' +
      '<div class="muted">This PC has no graphics card with its own memory, so AI apps run on the CPU and share the RAM' +
      (s.gpuName ? ' with the built-in graphics (' + esc(s.gpuName) + ')' : '') +
      '. Autopilot keeps that memory free for them.</div>';
    if (num(s.freeGB) && num(s.totalGB) && s.totalGB > 0) {
      const used = Math.min(1, Math.max(0, 1 - s.freeGB / s.totalGB));
      html += '<div class="meter-label">Free memory ' + fmtGB(s.freeGB) + ' of ' + fmtGB(s.totalGB) + '</div>' +
        '<div class="meter"><span class="' + (used > 0.9 ? 'warn' : '') + '" style="width:' +
        (used * 100).toFixed(1) + '%"></span></div>';
    }
    if (s.tuned) html += '<div class="line">' + emoji('check') + '<span>Ollama is tuned for speed on this PC.</span></div>';
    const hogs = Array.isArray(s.hogs) ? s.hogs : [];
    if (hogs.length) {
      html += '<div class="sub-head">Open but idle – holding memory</div><ul class="hogs">' + hogs.map((h) =>
        '<li>' + appIcon(h.icon, 24) + '<span class="hog-name">' + esc(h.name) + '</span>' +
        '<span class="muted">' + fmtGB(h.memGB) + '</span>' +
        actionButton('Close', 'app.close', { key: h.key }, 'small', ' data-name="' + esc(h.name) + '"') +
        '</li>').join('') + '</ul>';
    }
    return html + '</div>';
  }

  function settingsCard(s) {
    if (!s || typeof s !== 'object') return '';
    const on = ['autopilot', 'autoOff', 'pauseHelpers', 'powerMode', 'keepAwake'].filter((k) => s[k] === true).length;
    const right = s.forApp ? 'for ' + esc(s.forApp) : on + ' on';
    return '<div class="card settings">' + fold('settings', 'Settings', right, () => {
      let html = s.forApp ? '<div class="hint">Changes here are saved for ' + esc(s.forApp) +
        ' and used every time it\'s boosted.</div>' : '';
      const row = (icon, label, name, checked, tip) =>
        '<label class="row" title="' + esc(tip) + '">' + emoji(icon) + '<span class="row-label">' + label +
        '</span>' + switchControl(name, checked) + '</label>';
      const rows = [
        ['wand', 'Autopilot', 'autopilot', 'Boosts the busiest app by itself and shows what it does'],
        ['moon', 'Turn Boost off when idle', 'autoOff', 'After 2 minutes without work, Boost turns off'],
        ['leaf', 'Efficiency mode for background helpers', 'pauseHelpers', 'OneDrive, Widgets, Phone Link, updaters… while boosting'],
        ['gauge', 'Best performance power mode', 'powerMode', 'Switches ' + systemName() + ' power mode while boosting, and back after'],
        ['sun', 'Keep the PC awake', 'keepAwake', 'Stops sleep while boosting (the screen can still turn off)'],
      ];
      for (const [icon, label, name, tip] of rows) {
        if (typeof s[name] === 'boolean') html += row(icon, label, name, s[name], tip);
      }
      if (s.twoGPUs === true && typeof s.gpuPreference === 'boolean') {
        html += row('gpu', 'Use the fast graphics card', 'gpuPreference', s.gpuPreference,
          'Sets boosted apps to run on the high-performance GPU from their next start');
      }
      if (typeof state.startWithWindows === 'boolean') {
        html += row('bolt', 'Start with ' + esc(systemName()), 'startWithWindows', state.startWithWindows,
          'Starts quietly in the tray when you sign in');
      }
      if (typeof s.learnRestarts === 'boolean') {
        html += row('restart', 'Learn from every restart', 'learnRestarts', s.learnRestarts,
          'Times how fast the PC is ready after ' + systemName() + ' starts and calms startup apps that slow it down');
      }
      if (num(s.heatLimit)) {
        const limits = [80, 85, 90, 95, 100];
        // A limit set elsewhere (say 87) is shown as it is rather than as a wrong choice.
        if (!limits.includes(s.heatLimit)) limits.push(s.heatLimit);
        limits.sort((x, y) => x - y);
        html += '<label class="row" title="Boost pauses when the PC gets this hot">' + emoji('flame') +
          '<span class="row-label">Heat limit</span><select name="heatLimit" aria-label="Heat limit">' +
          limits.map((n) => '<option value="' + n + '"' + (n === s.heatLimit ? ' selected' : '') + '>' +
            esc(n) + '°C</option>').join('') + '</select></label>';
      }
      return html;
    }) + '</div>';
  }

  function tipsCard(tips) {
    const list = Array.isArray(tips) ? tips.map(String) : [];
    if (!list.length) return '';
    return '<div class="card tips">' + fold('tips', 'Tips for this PC', String(list.length), () =>
      '<ul class="tip-list">' + list.map((tip) => {
        let link = '';
        if (tip.includes('Hardware-accelerated')) {
          link = actionLink('Open Graphics settings', 'app.openSettings', { page: 'ms-settings:display-advancedgraphics' });
        }
        if (tip.includes('Game Mode')) {
          link = actionLink('Open Game Mode', 'app.openSettings', { page: 'ms-settings:gaming-gamemode' });
        }
        return '<li>💡 ' + esc(tip) + (link ? ' ' + link : '') + '</li>';
      }).join('') + '</ul>') + '</div>';
  }

  function boostDock(b) {
    if (b.active === true) {
      return '<button type="button" class="btn dock-button plain" data-act="boost.toggle">' +
        ICON.stop + '<span>Stop boost</span></button>';
    }
    const t = b.target && typeof b.target === 'object' ? b.target : null;
    const label = b.heatPaused === true ? '⚡ Cooling down – boost anyway'
      : t ? '⚡ Boost ' + esc(t.name) : '⚡ Boost';
    return '<button type="button" class="btn dock-button accent" data-act="boost.toggle"' +
      (t ? '' : ' disabled') + '><span>' + label + '</span></button>';
  }

  // ---------------------------------------------------------------- overlay: menus and dialogs

  let pendingConfirm = null;

  function closeOverlay() {
    if (pendingConfirm) {
      const resolve = pendingConfirm;
      pendingConfirm = null;
      resolve(false);
    }
    ui.menu = null;
    ui.dialog = null;
    overlay.hidden = true;
    overlay.innerHTML = '';
  }

  function showOverlay(html) {
    overlay.innerHTML = html;
    overlay.hidden = false;
  }

  function menuEntry(label, ticked, action, p) {
    return '<button type="button" class="menu-entry" role="menuitemcheckbox" aria-checked="' + ticked + '" ' +
      'data-act="' + action + '" data-p="' + params_(p) + '">' +
      '<span class="menu-tick">' + (ticked ? ICON.tick : '') + '</span><span>' + esc(label) + '</span></button>';
  }

  function openMenu(kind, anchor) {
    const b = state && state.boost;
    if (!b) return;
    closeOverlay();
    const r = anchor.getBoundingClientRect();
    const left = Math.max(8, Math.min(r.left - 180, window.innerWidth - 300));
    const top = r.bottom + 4;
    // Too little room below the chevron: the menu opens upwards instead.
    const upwards = window.innerHeight - top < 200 && r.top > window.innerHeight - top;
    let entries = '';
    if (kind === 'target') {
      const t = b.target && typeof b.target === 'object' ? b.target : null;
      entries += menuEntry('Pick automatically', !!t && !t.manual, 'target.choose', { key: '' });
      entries += '<div class="menu-separator"></div><div class="menu-label">Boost this app</div>';
      for (const c of Array.isArray(b.choices) ? b.choices : []) {
        entries += menuEntry(c.name, !!t && t.manual === true && t.key === c.key, 'target.choose', { key: c.key });
      }
    } else {
      const choices = [['auto', 'Detect automatically'], ['cpu', 'Runs on the CPU'],
        ['gpu', 'Runs on the GPU'], ['both', 'Uses both']];
      for (const [value, label] of choices) {
        entries += menuEntry(label, b.workloadChoice === value, 'workload.set', { value: value });
      }
    }
    showOverlay('<div class="menu-catcher" data-act="ui.close"></div>' +
      '<div class="menu" role="menu" data-menu-kind="' + kind + '" style="left:' + Math.round(left) + 'px;' +
      (upwards ? 'bottom:' + Math.round(window.innerHeight - r.top + 4) + 'px;max-height:' + Math.round(r.top - 12)
        : 'top:' + Math.round(top) + 'px;max-height:' + Math.round(window.innerHeight - top - 8)) + 'px">' +
      entries + '</div>');
    ui.menu = kind;
  }

  function dialogShell(body, cls, dismissable) {
    return '<div class="dim"' + (dismissable ? ' data-act="ui.cancel"' : '') + '></div>' +
      '<div class="dialog-frame"><div class="dialog ' + (cls || '') + '" role="dialog" aria-modal="true">' +
      body + '</div></div>';
  }

  // A confirmation: resolves true when the named button is chosen.
  function confirmDialog(title, text, button, danger) {
    closeOverlay();
    showOverlay(dialogShell('<h2>' + esc(title) + '</h2><p>' + esc(text) + '</p>' +
      '<div class="button-row end"><button type="button" class="btn" data-act="ui.cancel">Cancel</button>' +
      '<button type="button" class="btn ' + (danger ? 'danger' : 'accent') + '" data-act="ui.ok">' +
      esc(button) + '</button></div>', 'confirm', true));
    ui.dialog = 'confirm';
    const ok = overlay.querySelector('[data-act="ui.ok"]');
    if (ok) ok.focus();
    return new Promise((resolve) => { pendingConfirm = resolve; });
  }

  function answerConfirm(yes) {
    const resolve = pendingConfirm;
    pendingConfirm = null;
    closeOverlay();
    if (resolve) resolve(yes);
  }

  // Actions that ask first: title, text and button, given the clicked element.
  const CONFIRMATIONS = {
    'learn.resetApp': (el) => ['Use your usual settings for ' + (el.dataset.name || '') + '?',
      'Autopilot forgets the settings you chose while this app was boosted and goes back to your normal settings for it.',
      'Use usual settings'],
    'learn.forget': () => ['Forget what Autopilot learned?',
      'It starts learning this PC from scratch: which apps you boost, what they run on and how soon to boost them.',
      'Forget'],
    'app.close': (el) => ['Close ' + (el.dataset.name || '') + '?',
      'It gets a normal request to close, so it can ask you to save first.', 'Close app'],
  };

  function wordmark(cls) {
    return '<span class="brand-name ' + cls + '"><span class="wordmark" aria-label="Quorvane+">' +
      '<span class="wordmark-letters"></span><img class="wordmark-color" src="img/Wordmark-orange.png" alt="">' +
      '</span><span class="brand-plus" aria-hidden="true">+</span></span>';
  }

  function aboutBody() {
    const s = state || {};
    let html = '<div class="about-head"><img class="about-icon" src="img/icon.png" width="72" height="72" alt="">' +
      wordmark('about-wordmark') +
      '<div class="about-version">Version ' + esc(s.version || '') + ' for ' + esc(systemName()) + '</div></div>';

    const inst = s.install;
    if (inst && typeof inst === 'object') {
      let block = '';
      if (inst.onStick) {
        block += '<div class="about-line"><b>Running from USB stick ' + esc(inst.stickName) + '</b></div>' +
          '<div class="muted">Quit before you pull the stick out. Start with ' + esc(systemName()) +
          ' is off on a stick.</div>';
      }
      let buttons = '';
      if (!inst.installed) buttons += actionButton('Install on this PC', 'app.installPC');
      for (const stick of Array.isArray(inst.sticks) ? inst.sticks : []) {
        buttons += actionButton(ICON.usb + '<span>Put on USB stick ' + esc(stick.label) + ' (' + esc(stick.letter) +
          ':)</span>', 'app.putOnStick', { letter: stick.letter });
      }
      if (buttons) block += '<div class="button-row wrap">' + buttons + '</div>';
      if (block) html += '<div class="about-block">' + block + '</div>';
    }

    const row = (label, name, checked) => '<label class="row">' + '<span class="row-label">' + label +
      '</span>' + switchControl(name, checked) + '</label>';
    let switches = '';
    if (typeof s.startWithWindows === 'boolean') {
      switches += row('Start with ' + esc(systemName()), 'startWithWindows', s.startWithWindows);
    }
    if (typeof s.matchWallpaper === 'boolean') {
      switches += row('Match the desktop background', 'matchWallpaper', s.matchWallpaper);
    }
    const update = s.update && typeof s.update === 'object' ? s.update : null;
    switches += row('Install updates automatically', 'autoUpdate', !update || update.auto === true);
    if (typeof s.widgetOn === 'boolean') {
      switches += row('Desktop widget – floats on top', 'widgetOn', s.widgetOn);
    }
    html += '<div class="about-block switches">' + switches + '</div>';

    html += '<div class="button-row">' + actionButton('Check for updates', 'ui.checkUpdate') +
      (update && update.available ? actionButton('Download', 'app.downloadUpdate', null, 'accent') : '') + '</div>';
    if (update && update.status) html += '<div class="muted about-line">' + esc(update.status) + '</div>';
    if (s.isAdmin) html += '<div class="faint about-line">Running as administrator</div>';
    html += '<div class="button-row end"><button type="button" class="btn" data-act="ui.close">Close</button></div>';
    return html;
  }

  function openAbout() {
    closeOverlay();
    showOverlay(dialogShell(aboutBody(), 'about', true));
    ui.dialog = 'about';
  }

  // Draws the About dialog again in place, when it is still open.
  function redrawAbout() {
    if (ui.dialog !== 'about') return;
    const box = overlay.querySelector('.dialog.about');
    if (box) patch(box, aboutBody());
  }

  function showWhatsNew() {
    const w = state && state.whatsNew;
    if (!w || typeof w !== 'object' || ui.whatsNewShown || !overlay.hidden) return;
    ui.whatsNewShown = true;
    showOverlay(dialogShell('<h2>What\'s new in Quorvane+ ' + esc(w.version) + '</h2>' +
      '<p>Quorvane+ was updated. Here\'s what changed:</p>' +
      '<pre class="notes">' + esc(w.notes) + '</pre>' +
      '<div class="button-row end"><button type="button" class="btn accent" data-act="ui.whatsNewSeen">OK</button></div>',
    'whats-new', false));
    ui.dialog = 'whatsNew';
  }

  async function quit() {
    const yes = await confirmDialog('Quit Quorvane+?',
      'Boost turns off and everything goes back to normal. Autopilot stops watching until you open the app again.',
      'Quit');
    if (!yes) return;
    quitting = true;
    clearTimeout(pollTimer);
    try {
      await api('/api/action', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ action: 'app.quit' }),
      });
    } catch (e) {
      // The program may already be gone.
    }
    document.body.innerHTML = '<div class="farewell">Quorvane+ has quit. You can close this window.</div>';
  }

  // ---------------------------------------------------------------- Ollama draft

  function changeDraft(key, value) {
    const o = state && state.boost && state.boost.ollama;
    if (!ui.ollamaDraft) ui.ollamaDraft = Object.assign({}, (o && o.settings) || {});
    ui.ollamaDraft[key] = value;
  }

  // ---------------------------------------------------------------- toast

  let toastTimer = 0;
  function toast(text) {
    toastBox.textContent = text;
    toastBox.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toastBox.classList.remove('show'), 3200);
  }

  // ---------------------------------------------------------------- clicks and changes

  function paramsOf(el) {
    try { return JSON.parse(el.getAttribute('data-p') || '{}') || {}; } catch (e) { return {}; }
  }

  // Page-side controls that send nothing by themselves.
  const LOCAL = {
    'ui.about': () => openAbout(),
    'ui.close': () => closeOverlay(),
    'ui.cancel': () => (pendingConfirm ? answerConfirm(false) : closeOverlay()),
    'ui.ok': () => answerConfirm(true),
    'ui.menu': (el) => openMenu(el.dataset.menu, el),
    'ui.quit': () => quit(),
    'ui.geek': () => setMode(true),
    'ui.palette': () => act('setting.set', { key: 'matchWallpaper', value: !(state && state.matchWallpaper === true) }),
    'ui.whatsNewSeen': () => { closeOverlay(); act('app.whatsNewSeen'); },
    'ui.checkUpdate': async () => {
      await act('app.checkUpdate');
      await new Promise((resolve) => setTimeout(resolve, 2500));
      await refresh();
      redrawAbout();
    },
    'ui.ollamaCancel': () => { ui.ollamaDraft = null; render(); },
    'ui.ollamaApply': () => {
      const draft = ui.ollamaDraft;
      if (!draft) return;
      ui.ollamaDraft = null;
      act('ollama.apply', { settings: Object.assign({}, draft, { contextLength: Number(draft.contextLength) || 0 }) });
    },
  };

  async function runAction(el) {
    const action = el.dataset.act;
    if (has(LOCAL, action)) {
      LOCAL[action](el);
      return;
    }
    const p = paramsOf(el);
    if (el.classList.contains('menu-entry')) closeOverlay();
    if (has(CONFIRMATIONS, action)) {
      const [title, text, button] = CONFIRMATIONS[action](el);
      if (!(await confirmDialog(title, text, button, false))) return;
    }
    await act(action, p);
  }

  document.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target || quitting) return;

    const foldHead = target.closest('[data-fold]');
    if (foldHead) {
      const key = foldHead.dataset.fold;
      ui.folds[key] = !ui.folds[key];
      render();
      return;
    }
    const tile = target.closest('[data-tab]');
    if (tile) {
      setTab(tile.dataset.tab);
      return;
    }
    const mode = target.closest('[data-mode]');
    if (mode) {
      setMode(mode.dataset.mode === 'geek');
      return;
    }
    const el = target.closest('[data-act]');
    if (el) {
      if (el.disabled || el.getAttribute('aria-disabled') === 'true') return;
      e.preventDefault();
      runAction(el).catch((err) => console.error(err));
    }
  });

  document.addEventListener('change', (e) => {
    const el = e.target;
    if (!(el instanceof HTMLElement) || quitting) return;
    const name = el.getAttribute('name') || '';
    if (el.tagName === 'INPUT' && el.type === 'checkbox') {
      if (name === 'widgetOn') {
        act('app.toggleWidget');
      } else if (name.startsWith('o.')) {
        changeDraft(name.slice(2), el.checked);
        render();
      } else if (name) {
        act('setting.set', { key: name, value: el.checked });
        if (overlay.contains(el) && ['startWithWindows', 'matchWallpaper', 'autoUpdate'].includes(name)) {
          setTimeout(redrawAbout, 400);
        }
      }
      return;
    }
    if (el.tagName === 'SELECT') {
      const value = el.value;
      if (name === 'speedModel') ui.speedModel = value;
      else if (name === 'heatLimit') act('setting.set', { key: 'heatLimit', value: Number(value) });
      else if (name === 'o.contextLength') changeDraft('contextLength', Number(value));
      else if (name.startsWith('o.')) changeDraft(name.slice(2), value);
      el.blur();
      render();
    }
  });

  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !overlay.hidden) {
      e.preventDefault();
      if (pendingConfirm) answerConfirm(false);
      else closeOverlay();
    }
  });

  // An icon that fails to load is replaced and never asked for again in this page's life.
  document.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.classList.contains('app-icon')) return;
    const src = img.getAttribute('src');
    if (src) ui.failedIcons.add(src);
    const size = img.width || 24;
    img.outerHTML = appIcon('', size);
  }, true);

  // ---------------------------------------------------------------- start

  $('palette').innerHTML = ICON.palette;
  $('bigButton').innerHTML = ICON.bigWindow;
  if (bigWindow) {
    document.body.classList.add('big');
    document.title = 'Quorvane+\u00a0';
  }
  markModes();
  markTabs();
  refresh();

  // Visible to the browser tests and to anyone curious in the console; not used by the page.
  window.quorvane = { fmtSize, fmtGB, fmtRate, fmtMBs, pct, fmtSecs, esc, ring, sparkline, ui };
})();
