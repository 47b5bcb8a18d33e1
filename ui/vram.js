// The VRAM tab: graphics adapters, the local AI models with whether each fits, and the
// applications using graphics memory. Drawn from the state's "vram" section.
// Needs markup.js, gauges.js, formats.js and parts.js.
'use strict';

(function () {
  const { esc } = window.Markup;
  const { fmtGB, pct } = window.Formats;
  const { num, appIcon, actionLink, simpleNote } = window.Parts;

  const PILL = { gpu: 'green', partial: 'accent', cpu: 'blue', toobig: 'warn', red: 'warn', grey: 'grey' };

  function text(v) { return typeof v === 'string' ? v : ''; }
  function list(v) { return Array.isArray(v) ? v : []; }
  function n(v) { return num(v) ? v : 0; }

  // page: { ui, state(), systemName() } – the page's choices and its last state document.
  window.VramTab = function (page) {
    const ui = page.ui;

    function body(v) {
      let html = adapterCards(list(v.gpus));
      html += modelsCard(v);
      html += ui.geek ? usersCard(v) :
        simpleNote('Switch to Geek to see which apps use your VRAM right now and every model on this PC.');
      return html;
    }

    function adapterCards(gpus) {
      if (!gpus.length) {
        return '<div class="card"><div class="muted">' + esc(page.systemName()) +
          " didn't report a graphics card.</div></div>";
      }
      return gpus.map((g) => (g && typeof g === 'object' ? adapterCard(g) : '')).join('');
    }

    function adapterCard(g) {
      const name = text(g.name);
      if (g.integrated === true) {
        const u = n(g.sharedGB) > 0 ? n(g.sharedUsedGB) / n(g.sharedGB) * 100 : 0;
        return '<div class="card vram-card">' +
          window.Gauges.ring({ value: u, big: true, center: Math.round(u) + '%', tip: 'Shared graphics memory in use' }) +
          '<div class="vram-main"><div class="card-title">' + esc(name) + '</div>' +
          '<div class="muted">Built-in graphics – no VRAM of its own. It borrows up to ' +
          esc(fmtGB(g.sharedGB)) + " of the PC's memory.</div>" +
          '<div class="muted">Borrowed now: ' + esc(n(g.sharedUsedGB).toFixed(1)) + ' GB · Busy: ' +
          esc(pct(g.util)) + '</div></div></div>';
      }
      const u = n(g.dedicatedGB) > 0 ? n(g.usedGB) / n(g.dedicatedGB) * 100 : 0;
      const free = Math.max(0, n(g.dedicatedGB) - n(g.usedGB));
      let html = '<div class="card vram-card">' +
        window.Gauges.ring({ value: u, big: true, center: Math.round(u) + '%', warn: u >= 92, tip: 'VRAM in use' }) +
        '<div class="vram-main"><div class="card-title">🤖 VRAM for AI</div>' +
        '<div>' + esc(name) + '</div>' +
        '<div class="muted">VRAM: ' + esc(n(g.usedGB).toFixed(1)) + ' of ' + esc(fmtGB(g.dedicatedGB)) +
        ' in use · ' + esc(fmtGB(free)) + ' free for AI models</div>';
      if (ui.geek) {
        html += '<div class="muted">Shared memory: ' + esc(n(g.sharedUsedGB).toFixed(1)) + ' of ' +
          esc(fmtGB(g.sharedGB)) + '</div><div class="muted">Busy: ' + esc(pct(g.util)) + '</div>';
      }
      return html + '</div></div>';
    }

    function modelsCard(v) {
      let html = '<div class="card models"><div class="card-head"><span class="card-title">AI models on this PC</span>' +
        '<span class="card-right">' + esc(text(v.budget)) + '</span></div>';
      html += '<div class="auto-box">' + (v.autopilot === true
        ? '<div class="auto-title accent">🪄 Automatic</div>'
        : '<div class="auto-title muted">🪄 Autopilot off</div>') +
        '<div class="muted">' + esc(text(v.autoText)) + '</div>' +
        (v.autopilot === true && text(v.lastAction)
          ? '<div class="last-action">✓ ' + esc(text(v.lastAction)) + '</div>' : '') + '</div>';
      const models = list(v.models).filter((m) => m && typeof m === 'object');
      html += '<div class="sub-head">Your models on this PC</div>';
      if (!models.length) {
        html += '<div class="muted">' + (v.ollamaRunning === true
          ? 'No downloaded models found yet – pull one in Ollama and it shows here with whether it fits your VRAM.'
          : 'Open Ollama (or download a model in LM Studio) and every model shows up here with a verdict: ' +
            'runs fully on the GPU, partly on the CPU, or too big.') + '</div>';
      } else {
        const limit = !ui.geek ? 4 : ui.showAllModels ? models.length : 6;
        html += models.slice(0, limit).map(modelRow).join('');
        if (ui.geek && models.length > 6) {
          html += '<div class="button-row">' + actionLink(ui.showAllModels ? 'Show fewer'
            : 'Show all ' + models.length, 'ui.showAllModels') + '</div>';
        }
      }
      if (ui.geek && v.ollamaRunning === true) {
        const loaded = list(v.loaded).filter((m) => m && typeof m === 'object');
        html += '<div class="sub-head">In memory now</div>';
        html += loaded.length ? loaded.map((m) => '<div class="model-row"><span class="model-name">' +
          esc(text(m.name)) + '</span><span class="muted">' + esc(fmtGB(m.sizeGB)) + ' · ' +
          Math.round(n(m.gpuShare) * 100) + '% on the GPU</span></div>').join('')
          : '<div class="muted">No model loaded – all the VRAM is free for other work.</div>';
      }
      return html + '</div>';
    }

    function modelRow(m) {
      const verdict = m.verdict && typeof m.verdict === 'object' ? m.verdict : {};
      const colour = PILL[text(verdict.key)] || 'grey';
      return '<div class="model-row"><div class="model-main"><div class="model-name">' + esc(text(m.name)) +
        '</div><div class="model-detail">' + esc(text(m.detail)) + '</div></div>' +
        '<span class="pill ' + colour + '" title="' + esc(text(verdict.help)) + '">' +
        esc(text(verdict.label)) + '</span></div>';
    }

    function usersCard(v) {
      const users = list(v.users).filter((u) => u && typeof u === 'object');
      let html = '<div class="card users"><div class="card-head"><span class="card-title">' +
        (v.dedicated === true ? 'Using VRAM now' : 'Using graphics memory now') + '</span></div>';
      if (!users.length) return html + '<div class="muted">No app is using much graphics memory right now.</div></div>';
      html += users.map((u) => '<div class="model-row">' + appIcon(text(u.icon), 20) +
        '<span class="model-name">' + esc(text(u.name)) + '</span><span class="muted">' +
        (n(u.gpu) >= 1 ? esc(pct(u.gpu)) + ' GPU · ' : '') + esc(n(u.gb).toFixed(1)) + ' GB</span></div>').join('');
      return html + '</div>';
    }

    return { body };
  };
})();
