// The Disk tab's clean-up: the pile of items to move to the Recycle Bin (its bar and the
// plus/minus buttons of the map's rows), Quick clean (Simple mode) and the Clean up card
// with old temporary files, the Recycle Bin and old installers (Geek mode). Drawn from
// the state's "disk" section. Needs markup.js, formats.js and parts.js.
'use strict';

(function () {
  const { esc } = window.Markup;
  const { fmtSize } = window.Formats;
  const { num, actionButton, actionLink, simpleNote } = window.Parts;
  const PICTURES = { leaf: '🍃', bin: '🗑️', package: '📦' };

  function list(v) { return Array.isArray(v) ? v : []; }
  function count(v) { return num(v) && v > 0 ? v : 0; }
  function plural(n, word) { return n + ' ' + word + (n === 1 ? '' : 's'); }

  // What the page lends: { ui, term(key, fallback), act(action, fields), confirm(title, text,
  // button, danger) }. Until then the cards draw in Simple mode with Windows' nouns.
  let page = null;
  const geek = () => !!(page && page.ui && page.ui.geek);
  const term = (key, fallback) => (page && page.term ? page.term(key, fallback) : fallback);
  const binName = () => term('recycleBin', 'Recycle Bin');
  const systemName = () => term('system', 'Windows');
  // The texts are written with Windows' noun; other systems get theirs.
  const withBin = (text) => text.split('Recycle Bin').join(binName());

  // The pile holds a path already (letter case ignored, as the map's rows compare).
  function onPile(disk, path) {
    const p = String(path || '').toLowerCase();
    return list(disk.collector).some((c) => String(c.path || '').toLowerCase() === p);
  }

  // The plus or lit minus button of a row of the map or the biggest files.
  function pileButton(disk, path, size) {
    if (onPile(disk, path)) {
      return '<button type="button" class="icon-btn pile-btn on" title="Take out of the pile" ' +
        'aria-label="Take out of the pile" data-act="collector.remove" data-p="' +
        esc(JSON.stringify({ path: String(path) })) + '">−</button>';
    }
    return '<button type="button" class="icon-btn pile-btn" title="Add to the pile to remove" ' +
      'aria-label="Add to the pile to remove" data-act="collector.add" data-p="' +
      esc(JSON.stringify({ path: String(path), size: count(size) })) + '">+</button>';
  }

  // "{n} item{s} · {total}" with Clear and Move, kept at the bottom of the map card.
  function pileBar(disk) {
    const items = list(disk.collector);
    if (!items.length) return '';
    return '<div class="pile-bar" data-n="' + items.length + '" data-total="' + count(disk.collectorTotal) + '">' +
      '<span class="pile-count">' + esc(plural(items.length, 'item') + ' · ' + fmtSize(count(disk.collectorTotal))) + '</span>' +
      '<span class="pile-buttons">' + actionButton('Clear', 'collector.clear', null, 'small') +
      actionButton(esc(withBin('Move to Recycle Bin')), 'collector.trash', null, 'small accent',
        ' data-n="' + items.length + '" data-total="' + count(disk.collectorTotal) + '"') + '</span></div>';
  }

  function quickClean(c) {
    const q = count(c.tempBytes) + count(c.installerBytes);
    return '<div class="card quick-clean"><div class="card-head"><span class="card-title">Quick clean</span>' +
      '<span class="card-right">' + esc(fmtSize(q)) + '</span></div>' +
      '<p class="muted">' + esc(withBin('Deletes the temporary files apps left behind more than a day ago, and ' +
        'moves setup files in Downloads that are more than 30 days old to the Recycle Bin. Files in use are skipped.')) + '</p>' +
      (q > 0
        ? actionButton(esc('Free up ' + fmtSize(q)), 'ui.quickClean', null, 'accent wide')
        : '<button type="button" class="btn wide" disabled>Nothing to clean right now</button>') +
      '</div>' +
      simpleNote(esc(withBin('Switch to Geek for the biggest files, drive speed tests and the Recycle Bin.')));
  }

  function cleanRow(icon, title, detail, bytes, button) {
    return '<li class="clean-row"><span class="emoji" aria-hidden="true">' + PICTURES[icon] + '</span>' + '<span class="clean-main"><span class="clean-title">' + esc(title) +
      '</span><span class="muted clean-detail">' + esc(detail) + '</span></span>' +
      '<span class="clean-size">' + esc(fmtSize(bytes)) + '</span>' + button + '</li>';
  }

  function disabledIf(off) { return off ? ' disabled' : ''; }

  function cleanUpCard(c) {
    const installers = list(c.installers).length;
    const items = count(c.recycleItems);
    return '<div class="card clean-up"><div class="card-head"><span class="card-title">Clean up</span></div>' +
      '<ul class="clean-list">' +
      cleanRow('leaf', 'Old temporary files', count(c.tempFiles) + ' files apps left behind (older than a day)',
        count(c.tempBytes), actionButton('Clean up', 'disk.cleanTemp', null, 'small', disabledIf(!count(c.tempBytes)))) +
      cleanRow('bin', binName(), items + ' items', count(c.recycleBytes),
        actionButton('Empty', 'disk.emptyRecycle', null, 'small danger', disabledIf(!items))) +
      cleanRow('package', 'Old installers in Downloads', installers + ' setup files older than 30 days',
        count(c.installerBytes), actionButton('Remove', 'disk.trashInstallers', null, 'small', disabledIf(!installers))) +
      '</ul>' +
      // Storage Sense is Windows' own; other systems have no such page.
      (systemName() === 'Windows'
        ? actionLink('Open Windows Storage Sense', 'app.openSettings', { page: 'ms-settings:storagesense' })
        : '') +
      '</div>';
  }

  // The clean-up cards, where the Disk tab puts them (after the map card); the pile's bar
  // too, for a tab that does not draw it inside its map card (withPile: false leaves it out).
  function body(disk, opts) {
    if (!disk || typeof disk !== 'object') return '';
    const c = disk.cleanup && typeof disk.cleanup === 'object' ? disk.cleanup : {};
    let html = '<div class="disk-clean">';
    if (!(opts && opts.withPile === false)) {
      const bar = pileBar(disk);
      if (bar) html += '<div class="card pile-card">' + bar + '</div>';
    }
    html += geek() ? cleanUpCard(c) : quickClean(c);
    return html + '</div>';
  }

  async function quickCleanNow() {
    if (!page || !page.act) return;
    const yes = page.confirm ? await page.confirm('Free up space?',
      withBin('Old temporary files (older than a day) are deleted for good. Setup files in Downloads that are ' +
        'more than 30 days old go to the Recycle Bin, where you can restore them. Files in use are skipped.'),
      'Free up', false) : true;
    if (!yes) return;
    await page.act('disk.cleanTemp');
    await page.act('disk.trashInstallers');
  }

  const confirmations = {
    'collector.trash': (el) => {
      const n = Number(el.dataset.n) || 0;
      return [withBin('Move to the Recycle Bin?'),
        withBin(plural(n, 'item') + ' (' + fmtSize(Number(el.dataset.total) || 0) +
          '). You can restore them from the Recycle Bin until you empty it.'),
        withBin('Move to Recycle Bin')];
    },
    'disk.cleanTemp': () => ['Remove old temporary files?',
      'These are files apps left in the Temp folder more than a day ago. Files in use are skipped.', 'Clean up'],
    'disk.emptyRecycle': () => [withBin('Empty the Recycle Bin?'),
      'Everything in it is deleted for good – you can\'t get it back afterwards.', withBin('Empty Recycle Bin'), true],
    'disk.trashInstallers': () => [withBin('Move old installers to the Recycle Bin?'),
      withBin('Setup files (.exe, .msi, .zip, .iso) in Downloads that are more than 30 days old. ' +
        'You can restore them from the Recycle Bin.'), 'Move'],
  };

  window.DiskClean = {
    body, pileBar, pileButton, confirmations,
    local: { 'ui.quickClean': quickCleanNow },
    use(p) { page = p; },
  };
})();
