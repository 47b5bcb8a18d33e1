// The Boost tab: gauges, banners, the app card, Autopilot, local AI, shared memory,
// settings and tips, and the dock's boost button. Drawn from the state's "boost" section.
// Needs markup.js, gauges.js, formats.js and parts.js.
'use strict';

(function () {
  const { esc } = window.Markup;
  const { fmtGB, pct, fmtSecs, joinFirst } = window.Formats;
  const {
    num, emoji, ICON, sparkline, appIcon, switchControl, actionButton, actionLink, fold, simpleNote,
  } = window.Parts;

  // page: { ui, state(), systemName(), term(key, fallback) } – the page's choices, its last
  // state document and the system's own words.
  window.BoostTab = function (page) {
    const ui = page.ui;
    const systemName = page.systemName;
    // Background helpers this system has, by example.
    const helperExamples = () => page.term('helpers', 'OneDrive, Widgets, Phone Link');

    function body(b) {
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
        html += fold(ui.folds.activity, 'activity', 'Activity', String(activity.length), () =>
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
          html += '<ul class="models">' + loaded.map((m) => '<li><span class="model-name" title="' + esc(m.name) + '">' + esc(m.name) +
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
        html += fold(ui.folds.ollamaSettings, 'ollamaSettings', 'Speed settings', '', () => ollamaSettings(o));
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
      return '<div class="card settings">' + fold(ui.folds.settings, 'settings', 'Settings', right, () => {
        let html = s.forApp ? '<div class="hint">Changes here are saved for ' + esc(s.forApp) +
          ' and used every time it\'s boosted.</div>' : '';
        const row = (icon, label, name, checked, tip) =>
          '<label class="row" title="' + esc(tip) + '">' + emoji(icon) + '<span class="row-label">' + label +
          '</span>' + switchControl(name, checked) + '</label>';
        const rows = [
          ['wand', 'Autopilot', 'autopilot', 'Boosts the busiest app by itself and shows what it does'],
          ['moon', 'Turn Boost off when idle', 'autoOff', 'After 2 minutes without work, Boost turns off'],
          ['leaf', 'Efficiency mode for background helpers', 'pauseHelpers',
            helperExamples() + ', updaters… while boosting'],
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
        if (typeof page.state().startWithWindows === 'boolean') {
          html += row('bolt', 'Start with ' + esc(systemName()), 'startWithWindows', page.state().startWithWindows,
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
      return '<div class="card tips">' + fold(ui.folds.tips, 'tips', 'Tips for this PC', String(list.length), () =>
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

    function dock(b) {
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

    return { body, dock };
  };
})();
