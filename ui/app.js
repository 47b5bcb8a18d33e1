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

  // Escaping and the in-place update, number formats, the pieces every tab draws with.
  const { esc, patch } = window.Markup;
  const { fmtRate } = window.Formats;
  const { has, dataParams, emoji, ICON, switchControl, actionButton, actionLink } = window.Parts;

  // The operating system's own nouns, as the program reports them (Linux says "Trash" …).
  function term(key, fallback) {
    const p = state && state.platform;
    return p && typeof p[key] === 'string' && p[key] ? p[key] : fallback;
  }
  function systemName() { return term('system', 'Windows'); }
  // Before any state has arrived the page can only go by its own browser, which runs on
  // the same machine as the program.
  function startMenu() {
    return term('startMenu', /Windows/.test(navigator.userAgent) ? 'the Start menu' : 'the applications menu');
  }

  // The tabs' drawings.
  const boost = window.BoostTab({ ui, state: () => state, systemName, term });
  const vram = window.VramTab({ ui, state: () => state, systemName });
  const network = window.NetworkTab({ ui, state: () => state, term, api, render: () => render() });
  const disk = window.DiskTab({ ui, state: () => state, term, api, act, render: () => render() });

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
      setOffline(false);
      try {
        applyTheme();
        render();
      } catch (e) {
        console.error(e);
      }
      showWhatsNew();
    } catch (e) {
      if (!ui.offline) {
        setOffline(true);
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

  // While the program doesn't answer, its controls take no clicks or keys: a click would
  // only be posted once the program answers again, long after the user gave up on it.
  function setOffline(offline) {
    if (ui.offline === offline) return;
    ui.offline = offline;
    if (offline) closeOverlay();
    document.body.classList.toggle('offline', offline);
    for (const id of ['header', 'modes', 'tabs', 'footer', 'dock']) $(id).inert = offline;
  }

  function showOffline() {
    patch(view, '<div class="content"><div class="offline">' +
      '<div class="offline-title">Quorvane+ isn\'t running.</div>' +
      '<div class="offline-text">Start it again from ' + esc(startMenu()) +
      ' or its icon, then this window reconnects.</div>' +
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
    if (ui.tab === 'boost') return state.boost ? boost.body(state.boost) : loading();
    if (ui.tab === 'vram') return state.vram ? vram.body(state.vram) : loading();
    if (ui.tab === 'network') return state.network ? network.body(state.network) : loading();
    if (ui.tab === 'disk') return state.disk ? disk.body(state.disk) : loading();
    // The VRAM, Disk and Network views are drawn from their own sections once those exist.
    return loading();
  }

  function buildDock() {
    if (ui.tab === 'boost' && state.boost) return boost.dock(state.boost);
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
      const text = b.active ? 'Boosting' : b.autopilot && b.autopilot.enabled ? 'AI Boost · watching' : 'AI Boost';
      const caption = $('caption-boost');
      // A second line starts after the dot, never before it.
      if (caption.textContent !== text) {
        caption.innerHTML = text.replace(/^(.*) · (.*)$/, '<span class="nobreak">$1 ·</span> $2');
      }
    }
    const gauges = (b && b.gauges) || (state.vram && state.vram.gauges);
    if (gauges && gauges.memDetail) $('caption-vram').textContent = gauges.memDetail + ' memory';
    const n = state.network;
    if (n && has(n, 'down')) {
      // Where the tile is narrow, the line breaks between the two rates, never inside one.
      const halves = ['↓ ' + fmtRate(n.down) + ' ·', '↑ ' + fmtRate(n.up)].map((t) => {
        const span = document.createElement('span');
        span.className = 'nobreak';
        span.textContent = t;
        return span;
      });
      $('caption-network').replaceChildren(halves[0], ' ', halves[1]);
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

  // ---------------------------------------------------------------- overlay: menus and dialogs

  let pendingConfirm = null;
  // The control that had the focus when a menu or dialog opened; it gets it back after.
  let overlayOpener = null;

  function closeOverlay() {
    if (pendingConfirm) {
      const resolve = pendingConfirm;
      pendingConfirm = null;
      resolve(false);
    }
    ui.menu = null;
    ui.dialog = null;
    const focused = document.activeElement;
    const focusWasInside = !focused || focused === document.body || overlay.contains(focused);
    overlay.hidden = true;
    overlay.innerHTML = '';
    const opener = overlayOpener;
    overlayOpener = null;
    if (focusWasInside && opener && opener.isConnected && !opener.disabled) opener.focus();
  }

  // Shows a menu or dialog and moves the focus into it: to the control marked
  // data-autofocus (a safe one), else the first one.
  function showOverlay(html) {
    if (overlay.hidden) {
      const focused = document.activeElement;
      overlayOpener = focused && focused !== document.body ? focused : null;
    }
    overlay.innerHTML = html;
    overlay.hidden = false;
    const box = overlay.querySelector('.dialog, .menu');
    const first = overlay.querySelector('[data-autofocus]') || focusables(box)[0] || box;
    if (first) first.focus();
  }

  function focusables(box) {
    if (!box) return [];
    return [...box.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter((el) =>
      !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0);
  }

  // Tab and Shift+Tab go round the open menu or dialog; the page behind takes no focus.
  function trapTab(e) {
    const items = focusables(overlay.querySelector('.dialog, .menu'));
    e.preventDefault();
    if (!items.length) return;
    const at = items.indexOf(document.activeElement);
    const next = at < 0 ? (e.shiftKey ? items.length - 1 : 0) : at + (e.shiftKey ? -1 : 1);
    items[(next + items.length) % items.length].focus();
  }

  // Up and down arrows, Home and End move between a menu's entries.
  function moveInMenu(e) {
    const entries = focusables(overlay.querySelector('.menu'));
    if (!entries.length) return;
    const at = entries.indexOf(document.activeElement);
    const last = entries.length - 1;
    const to = { ArrowDown: at < 0 ? 0 : (at + 1) % entries.length, ArrowUp: at <= 0 ? last : at - 1,
      Home: 0, End: last }[e.key];
    e.preventDefault();
    entries[to].focus();
  }

  function menuEntry(label, ticked, action, p) {
    return '<button type="button" class="menu-entry" role="menuitemcheckbox" aria-checked="' + ticked + '" ' +
      (ticked ? 'data-autofocus ' : '') +
      'data-act="' + action + '" data-p="' + dataParams(p) + '">' +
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
      '<div class="menu" role="menu" aria-label="' + esc(anchor.getAttribute('aria-label') || '') + '" ' +
      'data-menu-kind="' + kind + '" style="left:' + Math.round(left) + 'px;' +
      (upwards ? 'bottom:' + Math.round(window.innerHeight - r.top + 4) + 'px;max-height:' + Math.round(r.top - 12)
        : 'top:' + Math.round(top) + 'px;max-height:' + Math.round(window.innerHeight - top - 8)) + 'px">' +
      entries + '</div>');
    ui.menu = kind;
  }

  // A dialog is named by its heading (the element with id "dialog-title"), else by label.
  function dialogShell(body, cls, dismissable, label) {
    const name = label ? 'aria-label="' + esc(label) + '"' : 'aria-labelledby="dialog-title"';
    return '<div class="dim"' + (dismissable ? ' data-act="ui.cancel"' : '') + '></div>' +
      '<div class="dialog-frame"><div class="dialog ' + (cls || '') + '" role="dialog" aria-modal="true" ' +
      name + ' tabindex="-1">' + body + '</div></div>';
  }

  // A confirmation: resolves true when the named button is chosen.
  function confirmDialog(title, text, button, danger) {
    closeOverlay();
    // Cancel takes the focus: an Enter too many must not confirm.
    showOverlay(dialogShell('<h2 id="dialog-title">' + esc(title) + '</h2><p>' + esc(text) + '</p>' +
      '<div class="button-row end"><button type="button" class="btn" data-act="ui.cancel" data-autofocus>Cancel</button>' +
      '<button type="button" class="btn ' + (danger ? 'danger' : 'accent') + '" data-act="ui.ok">' +
      esc(button) + '</button></div>', 'confirm', true));
    ui.dialog = 'confirm';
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
        // A drive letter reads "E:"; where drives have none, the mount point stands alone.
        const letter = String(stick.letter || '');
        const drive = /^[A-Za-z]$/.test(letter) ? letter + ':' : letter;
        buttons += actionButton(ICON.usb + '<span>Put on USB stick ' + esc(stick.label) + ' (' + esc(drive) +
          ')</span>', 'app.putOnStick', { letter: stick.letter });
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
    html += '<div class="button-row end"><button type="button" class="btn" data-act="ui.close" data-autofocus>' +
      'Close</button></div>';
    return html;
  }

  function openAbout() {
    closeOverlay();
    showOverlay(dialogShell(aboutBody(), 'about', true, 'About Quorvane+'));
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
    showOverlay(dialogShell('<h2 id="dialog-title">What\'s new in Quorvane+ ' + esc(w.version) + '</h2>' +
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
    'ui.showAllModels': () => { ui.showAllModels = !ui.showAllModels; render(); },
    'ui.ollamaApply': () => {
      const draft = ui.ollamaDraft;
      if (!draft) return;
      ui.ollamaDraft = null;
      act('ollama.apply', { settings: Object.assign({}, draft, { contextLength: Number(draft.contextLength) || 0 }) });
    },
  };

  Object.assign(LOCAL, network.local);
  Object.assign(CONFIRMATIONS, network.confirmations);
  // Steps a tab takes once one of its actions has been answered.
  const AFTER = Object.assign({}, disk.after);
  Object.assign(LOCAL, disk.local);
  Object.assign(CONFIRMATIONS, disk.confirmations);
  window.DiskClean.use({ ui, term, act, confirm: confirmDialog });
  Object.assign(LOCAL, window.DiskClean.local);
  Object.assign(CONFIRMATIONS, window.DiskClean.confirmations);

  async function runAction(el) {
    const action = el.dataset.act;
    if (has(LOCAL, action)) {
      LOCAL[action](el);
      return;
    }
    const p = paramsOf(el);
    if (el.classList.contains('menu-entry')) closeOverlay();
    if (has(CONFIRMATIONS, action)) {
      const [title, text, button, danger] = CONFIRMATIONS[action](el);
      if (!(await confirmDialog(title, text, button, danger === true))) return;
    }
    await act(action, p);
    if (has(AFTER, action)) AFTER[action](el);
  }

  document.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target || quitting || ui.offline) return;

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
    if (!(el instanceof HTMLElement) || quitting || ui.offline) return;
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
    if (overlay.hidden) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      if (pendingConfirm) answerConfirm(false);
      else closeOverlay();
    } else if (e.key === 'Tab') {
      trapTab(e);
    } else if (ui.menu && ['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) {
      moveInMenu(e);
    }
  });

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
})();
