// Numbers as the page writes them: sizes and rates in binary units, shares, durations.
'use strict';

(function () {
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

  window.Formats = { fmtSize, fmtGB, fmtRate, fmtMBs, pct, fmtSecs, joinFirst };
})();
