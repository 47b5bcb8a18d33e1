// Pieces every tab draws with: icon words and line icons, switches, buttons and links
// that carry an action, folds, app icons and the small line chart. Needs markup.js.
'use strict';

(function () {
  const { esc } = window.Markup;

  function num(v) { return typeof v === 'number' && isFinite(v); }
  function has(obj, key) { return obj != null && Object.prototype.hasOwnProperty.call(obj, key); }

  // Action parameters, carried in an attribute as JSON.
  function dataParams(obj) { return esc(JSON.stringify(obj)); }

  // The program names its pictures with words; the page shows them as emoji.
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

  // Line icons drawn in the text colour.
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

  // Icons that failed to load once; never asked for again in this page's life.
  const failedIcons = new Set();

  // An app's icon, or a placeholder when there is none or it failed to load once.
  function appIcon(url, size) {
    const px = size || 24;
    if (!url || failedIcons.has(url)) {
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
      (p ? ' data-p="' + dataParams(p) + '"' : '') + (extra || '') + '>' + label + '</button>';
  }

  function actionLink(label, action, p, extra) {
    return '<button type="button" class="link" data-act="' + action + '"' +
      (p ? ' data-p="' + dataParams(p) + '"' : '') + (extra || '') + '>' + label + '</button>';
  }

  // A section that opens and closes; a closed one's content is not built at all.
  function fold(open, key, title, right, body) {
    open = !!open;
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

  // A picture that fails to load is swapped for the placeholder and remembered.
  document.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || !img.classList.contains('app-icon')) return;
    const src = img.getAttribute('src');
    if (src) failedIcons.add(src);
    const size = img.width || 24;
    img.outerHTML = appIcon('', size);
  }, true);

  window.Parts = {
    num, has, dataParams, emoji, ICON, sparkline, appIcon, switchControl, actionButton, actionLink,
    fold, geekLink, simpleNote,
  };
})();
