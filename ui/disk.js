// The Disk tab: the space map as two rings with its rows, the drives with their speed
// tests, and (from disk_clean.js, when present) the clean-up cards. Drawn from the state's
// "disk" section and /api/diskmap. Needs markup.js, formats.js and parts.js.
'use strict';

(function () {
  const { esc } = window.Markup;
  const { fmtSize, fmtGB, fmtMBs } = window.Formats;
  const { num, ICON, actionButton, actionLink, simpleNote } = window.Parts;

  // Ring colours: hues by the position of a first-level entry.
  const HUES = [28, 205, 145, 265, 340, 175, 50, 230, 95, 310, 10, 190];
  const SIZE = 280, C = 140;
  const INNER = [62, 100], OUTER = [101, 136];
  const FULL = 2 * Math.PI;

  function text(v) { return typeof v === 'string' ? v : ''; }
  function list(v) { return Array.isArray(v) ? v : []; }
  function n(v) { return num(v) ? v : 0; }
  function plural(count, word) { return count + ' ' + word + (count === 1 ? '' : 's'); }

  // Windows paths ("C:\…") are compared ignoring letter case; Linux paths exactly.
  function windowsPath(p) { return /^[A-Za-z]:/.test(p); }
  function samePath(a, b) {
    a = text(a); b = text(b);
    return windowsPath(a) || windowsPath(b) ? a.toLowerCase() === b.toLowerCase() : a === b;
  }
  function driveRoot(d) {
    const letter = text(d.letter);
    return /^[A-Za-z]:$/.test(letter) ? letter + '\\' : letter;
  }

  // Up one folder; the root stays the root. On Windows a bare drive gets its backslash
  // back and anything of 3 characters or fewer is the root; on Linux "/" is.
  function parentPath(path, root) {
    if (!path || samePath(path, root)) return root;
    const win = windowsPath(path);
    const sep = win ? '\\' : '/';
    const at = path.lastIndexOf(sep);
    let up = at >= 0 ? path.slice(0, at) : '';
    if (win) {
      if (/^[A-Za-z]:$/.test(up)) up += '\\';
      if (up.length <= 3) return root;
    } else if (up === '' || up === '/') {
      return root;
    }
    if (samePath(up, root) || up.length < text(root).length) return root;
    return up;
  }

  function cutName(name) {
    return name.length > 18 ? name.slice(0, 16) + '…' : name;
  }

  // page: { ui, state(), term(key, fallback), api(path, init), act(action, fields), render() }
  window.DiskTab = function (page) {
    const ui = page.ui;
    const systemName = () => page.term('system', 'Windows');
    const explorerName = () => page.term('fileExplorer', 'File Explorer');
    let loadSeq = 0;
    let ringsCache = { key: '', html: '' };

    function section() { const s = page.state(); return s && s.disk && typeof s.disk === 'object' ? s.disk : {}; }
    function scanOf(d) { return d.scan && typeof d.scan === 'object' ? d.scan : {}; }
    function homeOf(d) {
      if (text(d.home)) return text(d.home);
      const system = list(d.drives).find((x) => x && x.system === true);
      return system ? driveRoot(system) : '';
    }
    function mapKeyOf(scan) {
      return text(scan.root) + '|' + Math.round(n(scan.seconds)) + '|' + ui.mapPath;
    }

    // ------------------------------------------------------------ the map's requests

    async function loadMap() {
      const scan = scanOf(section());
      if (scan.hasMap !== true) return;
      const seq = ++loadSeq;
      ui.mapKey = mapKeyOf(scan);
      ui.mapLoading = true;
      try {
        const node = await page.api('/api/diskmap?path=' + encodeURIComponent(ui.mapPath));
        if (seq !== loadSeq) return;
        if (node && typeof node === 'object') {
          ui.mapData = node;
        } else if (ui.mapPath) {
          // The folder left the map: back to its root.
          ui.mapPath = '';
          ui.mapLoading = false;
          loadMap();
          return;
        } else {
          ui.mapData = null;
        }
      } catch (e) {
        // A failed request keeps the map shown before.
      } finally {
        if (seq === loadSeq) {
          ui.mapLoading = false;
          page.render();
        }
      }
    }

    function openFolder(path) {
      ui.mapPath = path;
      loadMap();
    }

    // ------------------------------------------------------------ drawing

    function body(d) {
      const scan = scanOf(d);
      if (!ui.scanTarget) ui.scanTarget = homeOf(d);
      // A new scan (or none yet loaded): ask for the map once per key.
      if (scan.hasMap === true && !ui.mapLoading && mapKeyOf(scan) !== ui.mapKey) loadMap();
      const clean = window.DiskClean ? window.DiskClean.body(d) : '';
      let html = mapCard(d, scan);
      if (!ui.geek) {
        return html + clean +
          simpleNote('Switch to Geek for the biggest files, drive speed tests and the ' +
            esc(page.term('recycleBin', 'Recycle Bin')) + '.');
      }
      html += biggestCard(d, scan);
      html += speedCard(d);
      return html + clean;
    }

    function chosenDrive(drives) {
      return drives.find((x) => samePath(driveRoot(x), ui.scanTarget)) || drives[0] || null;
    }

    function driveLabel(x) {
      return x.system === true ? text(x.letter) + ' ' + systemName() + ' (main drive)'
        : text(x.letter) + ' ' + text(x.label);
    }

    function driveIcon(x) {
      return x.system === true ? ICON.house : text(x.type) === 'Removable' ? ICON.usb : ICON.drive;
    }

    function mapCard(d, scan) {
      const drives = list(d.drives).filter((x) => x && typeof x === 'object');
      const chosen = chosenDrive(drives);
      const scanning = scan.scanning === true;
      let html = '<div class="card disk-map"><div class="card-head"><span class="card-title">' +
        (ui.geek ? 'Disk map' : 'Find space') + '</span>' +
        (scan.hasMap === true && !scanning
          ? '<span class="card-right">Scanned in ' + Math.round(n(scan.seconds)) + ' s</span>' : '') + '</div>';

      if (ui.geek && drives.length > 1) {
        html += '<div class="disk-drives" role="radiogroup" aria-label="Drive to scan">' + drives.map((x) => {
          const on = chosen === x;
          return '<button type="button" class="disk-drive' + (on ? ' on' : '') + '" role="radio" aria-checked="' + on +
            '" data-act="disk.choose" data-root="' + esc(driveRoot(x)) + '"' + (scanning ? ' disabled' : '') + '>' +
            '<span class="disk-tick' + (on ? ' on' : '') + '"></span>' + driveIcon(x) +
            '<span class="disk-drive-label">' + esc(driveLabel(x)) + '</span>' +
            '<span class="muted">' + esc(fmtGB(x.freeGB)) + ' free</span></button>';
        }).join('') + '</div>';
      }

      if (scanning) {
        html += '<div class="disk-scan-line">' + actionButton(ICON.stop + '<span>Stop scanning</span>', 'disk.stop') +
          '<span class="disk-progress">' + esc(n(scan.files).toLocaleString()) + ' files · ' +
          esc(fmtSize(scan.bytes)) + ' so far</span></div>' +
          '<div class="faint disk-current" title="' + esc(text(scan.current)) + '">' + esc(text(scan.current)) + '</div>';
      } else if (chosen) {
        const root = driveRoot(chosen);
        const held = scan.hasMap === true && samePath(scan.root, root);
        const label = held ? ICON.refresh + '<span>Rescan ' + esc(chosen.letter) + '</span>'
          : ICON.search + '<span>Scan ' + esc(chosen.letter) + (chosen.system === true ? ' (main drive)' : '') + '</span>';
        html += '<div class="button-row">' + actionButton(label, 'disk.scanNow', null, 'accent',
          ' data-root="' + esc(root) + '"') + '</div>';
      }

      if (scan.hasMap === true && !scanning && ui.mapData && typeof ui.mapData === 'object') {
        html += mapView(d, scan, ui.mapData);
      } else if (scan.hasMap === true && !scanning && ui.mapLoading) {
        html += '<div class="muted disk-note">Loading the map…</div>';
      } else if (!scanning && scan.hasMap !== true) {
        html += '<div class="muted disk-note">See what takes up space as rings: the bigger the slice, the bigger ' +
          'the folder. Click a slice to look inside.</div>';
      }

      const denied = n(scan.denied);
      const admin = page.state() && page.state().isAdmin === true;
      if (denied > 0 && !scanning && !admin) {
        html += '<div class="disk-denied">' + esc(plural(denied, 'folder')) +
          ' need administrator access to look inside. ' + actionLink('Restart as administrator', 'app.restartAdmin') +
          '</div>';
      }
      return html + '</div>';
    }

    function onPile(d, path) {
      return list(d.collector).some((c) => c && samePath(c.path, path));
    }

    function mapView(d, scan, node) {
      const root = text(scan.root);
      const inSub = !samePath(node.path, root) && !!ui.mapPath;
      let html = '';
      if (inSub) {
        html += '<div class="disk-crumbs">' +
          '<button type="button" class="btn small" data-act="disk.up">' + ICON.back + '<span>Back</span></button>' +
          '<span class="disk-folder" title="' + esc(text(node.path)) + '">' + esc(text(node.name)) + '</span>' +
          '<button type="button" class="icon-button" data-act="disk.home" title="' + esc('Back to ' + root) +
          '" aria-label="' + esc('Back to ' + root) + '">' + ICON.house + '</button></div>';
      }
      html += rings(node, inSub);
      const children = list(node.children).filter((c) => c && typeof c === 'object');
      const dark = document.documentElement.getAttribute('data-theme') !== 'light';
      html += '<ul class="disk-rows">' + children.map((c, i) => {
        const lump = c.other === true;
        const folder = c.isDir === true && !lump;
        const swatch = colourOf(c, i, dark, true);
        const name = esc(text(c.name)) + (folder ? ' ›' : '');
        let buttons = '';
        if (!lump) {
          const piled = onPile(d, c.path);
          buttons = '<button type="button" class="icon-button small" data-act="file.reveal" data-p="' +
            esc(JSON.stringify({ path: text(c.path) })) + '" title="' + esc('Show in ' + explorerName()) +
            '" aria-label="' + esc('Show in ' + explorerName()) + '">' + ICON.folder + '</button>' +
            (piled
              ? '<button type="button" class="icon-button small on" data-act="collector.remove" data-p="' +
                esc(JSON.stringify({ path: text(c.path) })) + '" title="Take out of the pile" aria-label="Take out of the pile">' +
                ICON.minus + '</button>'
              : '<button type="button" class="icon-button small" data-act="collector.add" data-p="' +
                esc(JSON.stringify({ path: text(c.path), size: n(c.size) })) +
                '" title="Add to the pile to remove" aria-label="Add to the pile to remove">' + ICON.plus + '</button>');
        }
        return '<li class="disk-row' + (folder ? ' folder' : '') + '">' +
          '<span class="disk-swatch" style="background:' + swatch + '"></span>' +
          (folder
            ? '<button type="button" class="disk-name link-like" data-act="disk.open" data-path="' + esc(text(c.path)) +
              '" title="' + esc(text(c.path)) + '">' + name + '</button>'
            : '<span class="disk-name" title="' + esc(text(c.path)) + '">' + name + '</span>') +
          '<span class="disk-size">' + esc(fmtSize(c.size)) + '</span>' + buttons + '</li>';
      }).join('') + '</ul>';
      return html;
    }

    // ------------------------------------------------------------ the rings

    function colourOf(entry, index, dark, inner) {
      if (entry.other === true || entry.isDir !== true) {
        return 'hsl(240, 5%, ' + (dark ? 38 : 72) + '%)';
      }
      const hue = HUES[index % HUES.length];
      const light = inner ? (dark ? 58 : 52) : (dark ? 45 : 68);
      return 'hsl(' + hue + ', 70%, ' + light + '%)';
    }

    function point(r, a) {
      return (C + r * Math.sin(a)).toFixed(3) + ' ' + (C - r * Math.cos(a)).toFixed(3);
    }

    function slicePath(a0, a1, r0, r1) {
      if (a1 - a0 >= FULL) a1 = a0 + FULL - 0.0001;
      const large = a1 - a0 > Math.PI ? 1 : 0;
      return 'M' + point(r1, a0) + 'A' + r1 + ' ' + r1 + ' 0 ' + large + ' 1 ' + point(r1, a1) +
        'L' + point(r0, a1) + 'A' + r0 + ' ' + r0 + ' 0 ' + large + ' 0 ' + point(r0, a0) + 'Z';
    }

    function slice(entry, a0, a1, radii, fill) {
      const folder = entry.isDir === true && entry.other !== true;
      return '<path class="disk-slice' + (folder ? ' folder' : '') + '" d="' + slicePath(a0, a1, radii[0], radii[1]) +
        '" fill="' + fill + '"' + (folder ? ' data-act="disk.open" data-path="' + esc(text(entry.path)) + '"' : '') +
        '><title>' + esc(text(entry.name) + ' – ' + fmtSize(entry.size)) + '</title></path>';
    }

    // Rebuilt only when the node shown (or the theme) changes.
    function rings(node, inSub) {
      const dark = document.documentElement.getAttribute('data-theme') !== 'light';
      const key = JSON.stringify([node.path, node.size, node.files, dark, inSub,
        list(node.children).map((c) => [c.path, c.size, list(c.children).length])]);
      if (ringsCache.key === key) return ringsCache.html;
      const total = n(node.size);
      let paths = '';
      if (total > 0) {
        let a = 0;
        list(node.children).forEach((c, i) => {
          if (!c || typeof c !== 'object') return;
          const span = n(c.size) / total * FULL;
          if (span >= 0.004) paths += slice(c, a, a + span, INNER, colourOf(c, i, dark, true));
          let b = a;
          for (const g of list(c.children)) {
            if (!g || typeof g !== 'object') continue;
            const gs = n(g.size) / total * FULL;
            const fill = g.other === true || g.isDir !== true ? colourOf(g, 0, dark, false)
              : 'hsl(' + HUES[i % HUES.length] + ', 70%, ' + (dark ? 45 : 68) + '%)';
            if (gs >= 0.006) paths += slice(g, b, b + gs, OUTER, fill);
            b += gs;
          }
          a += span;
        });
      }
      const name = cutName(text(node.name));
      const middle = '<circle class="disk-middle' + (inSub ? ' up' : '') + '" cx="' + C + '" cy="' + C + '" r="60"' +
        (inSub ? ' data-act="disk.up"><title>Up one folder</title></circle>' : '></circle>') +
        '<text class="disk-middle-name" x="' + C + '" y="' + (C - 4) + '" text-anchor="middle">' + esc(name) + '</text>' +
        '<text class="disk-middle-size" x="' + C + '" y="' + (C + 16) + '" text-anchor="middle">' +
        esc(fmtSize(node.size)) + '</text>';
      const html = '<div class="disk-rings"><svg viewBox="0 0 ' + SIZE + ' ' + SIZE + '" width="' + SIZE + '" height="' +
        SIZE + '" role="img" aria-label="' + esc('Space map of ' + text(node.name)) + '">' + paths + middle +
        '</svg></div>';
      ringsCache = { key, html };
      return html;
    }

    // ------------------------------------------------------------ biggest files

    function biggestCard(d, scan) {
      const files = list(d.largest).filter((f) => f && typeof f === 'object');
      if (!files.length || scan.scanning === true) return '';
      return '<div class="card disk-biggest"><div class="card-head"><span class="card-title">Biggest files</span></div>' +
        '<ul class="disk-rows">' + files.slice(0, 10).map((f) => {
          const piled = onPile(d, f.path);
          const pile = f.canTrash === true
            ? (piled
              ? '<button type="button" class="icon-button small on" data-act="collector.remove" data-p="' +
                esc(JSON.stringify({ path: text(f.path) })) + '" title="Take out of the pile" aria-label="Take out of the pile">' +
                ICON.minus + '</button>'
              : '<button type="button" class="icon-button small" data-act="collector.add" data-p="' +
                esc(JSON.stringify({ path: text(f.path), size: n(f.size) })) +
                '" title="Add to the pile to remove" aria-label="Add to the pile to remove">' + ICON.plus + '</button>')
            : '<span class="disk-lock" title="' + esc(systemName() + ' needs this file') + '">🔒</span>';
          return '<li class="disk-row"><span class="disk-name" title="' + esc(text(f.path)) + '">' + esc(text(f.name)) +
            '</span><span class="disk-size">' + esc(fmtSize(f.size)) + '</span>' +
            '<button type="button" class="icon-button small" data-act="file.reveal" data-p="' +
            esc(JSON.stringify({ path: text(f.path) })) + '" title="' + esc('Show in ' + explorerName()) +
            '" aria-label="' + esc('Show in ' + explorerName()) + '">' + ICON.folder + '</button>' + pile + '</li>';
        }).join('') + '</ul></div>';
    }

    // ------------------------------------------------------------ drive speed

    function speedCard(d) {
      const drives = list(d.drives).filter((x) => x && typeof x === 'object');
      const busy = drives.some((x) => x.queued === true || (x.testing && typeof x.testing === 'object'));
      let html = '<div class="card disk-speed"><div class="card-head"><span class="card-title">Drive speed</span>' +
        '<span class="card-right">' + actionButton('Test all drives', 'disk.testAll', null, 'small',
          busy ? ' disabled' : '') + '</span></div>';
      html += drives.map((x) => {
        const used = Math.max(0, Math.min(1, n(x.used)));
        const test = x.test && typeof x.test === 'object' ? x.test : null;
        const testing = x.testing && typeof x.testing === 'object' ? x.testing : null;
        let rows = '<tr><th></th><th>Read</th><th>Write</th></tr>' +
          '<tr><td class="muted">Now</td><td>' + esc(fmtMBs(x.readMBs)) + ' MB/s</td><td>' +
          esc(fmtMBs(x.writeMBs)) + ' MB/s</td></tr>';
        if (test) {
          rows += '<tr><td class="muted">Top</td><td>' + Math.round(n(test.readMBs)) + ' MB/s</td><td>' +
            Math.round(n(test.writeMBs)) + ' MB/s · ' + esc(text(test.date)) + '</td></tr>';
        }
        let status = '';
        if (testing) {
          const p = Math.round(n(testing.progress) * 100);
          status = '<div class="disk-test-status">' + esc(text(testing.phase)) + '… ' + p + '%</div>' +
            '<div class="meter"><span style="width:' + p + '%"></span></div>';
        } else if (x.queued === true) {
          status = '<div class="muted disk-test-status">Waiting to test…</div>';
        }
        if (text(x.error)) status += '<div class="disk-error">' + esc(x.error) + '</div>';
        return '<div class="disk-speed-drive"><div class="disk-speed-head">' + driveIcon(x) + '<b>' +
          esc(driveLabel(x)) + '</b></div>' +
          '<div class="muted">' + esc(fmtGB(x.freeGB)) + ' free of ' + esc(fmtGB(x.totalGB)) + '</div>' +
          '<div class="meter"><span' + (used > 0.92 ? ' class="warn"' : '') + ' style="width:' +
          (used * 100).toFixed(1) + '%"></span></div>' +
          '<table class="disk-speeds">' + rows + '</table>' + status + '</div>';
      }).join('');
      return html + '<div class="faint disk-footnote">Top speed is measured by writing and reading a 512 MB test ' +
        'file, which is deleted afterwards.</div></div>';
    }

    // ------------------------------------------------------------ page-side controls

    const local = {
      'disk.choose': (el) => { ui.scanTarget = el.dataset.root || ''; page.render(); },
      'disk.scanNow': (el) => {
        ui.mapPath = '';
        ui.mapData = null;
        ui.mapKey = '';
        loadSeq++;
        ui.mapLoading = false;
        page.act('disk.scan', { path: el.dataset.root || '' });
      },
      'disk.open': (el) => openFolder(el.dataset.path || ''),
      'disk.up': () => {
        const root = text(scanOf(section()).root);
        const here = ui.mapData && text(ui.mapData.path) ? ui.mapData.path : ui.mapPath;
        const up = parentPath(here, root);
        openFolder(samePath(up, root) ? '' : up);
      },
      'disk.home': () => openFolder(''),
    };
    const confirmations = {};
    if (window.DiskClean) {
      Object.assign(local, window.DiskClean.local || {});
      Object.assign(confirmations, window.DiskClean.confirmations || {});
    }

    // The clean-up cards reload the map after moving the pile.
    window.DiskMap = { reload: () => loadMap() };
    // What the page does once an action of this tab has been answered.
    const after = { 'collector.trash': () => loadMap() };

    return { body, local, confirmations, after, parentPath };
  };

  window.DiskTab.parentPath = parentPath;
})();
