// The desktop widget: the five machine gauges in a small always-on-top window. It polls the
// state once a second and keeps its last gauges through any failure.
'use strict';

(function () {
  const token = new URLSearchParams(location.search).get('t') || '';
  const POLL_MS = 1000;
  const box = document.getElementById('gauges');

  // The widget sits on the desktop, so it follows the system's light or dark setting rather
  // than the theme the program picks for its main window.
  const lightScheme = window.matchMedia('(prefers-color-scheme: light)');
  function applyScheme() {
    document.documentElement.setAttribute('data-theme', lightScheme.matches ? 'light' : 'dark');
  }
  applyScheme();
  lightScheme.addEventListener('change', applyScheme);

  function draw(gauges) {
    window.Markup.patch(box, window.Gauges.machineGauges(gauges, true));
  }

  // A program that stops answering must not pile up requests: each call gives up after 5 s.
  async function call(path, init) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), 5000);
    try {
      const reply = await fetch(path, Object.assign({ cache: 'no-store', signal: abort.signal }, init));
      if (!reply.ok) throw new Error('HTTP ' + reply.status);
      return await reply.json();
    } finally {
      clearTimeout(timer);
    }
  }

  let pollTimer = 0;

  // No tab is asked for, so the reply carries the boost section with its gauges.
  async function poll() {
    clearTimeout(pollTimer);
    try {
      const doc = await call('/api/state?t=' + encodeURIComponent(token));
      const gauges = doc && doc.boost && doc.boost.gauges;
      if (gauges && typeof gauges === 'object') draw(gauges);
    } catch (e) {
      // Not running, refused or garbled: the last gauges stay.
    }
    clearTimeout(pollTimer);
    pollTimer = setTimeout(poll, POLL_MS);
  }

  // The program closes the window itself (and remembers where it stood).
  document.getElementById('close').addEventListener('click', () => {
    call('/api/action', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Token': token },
      body: JSON.stringify({ action: 'app.widgetClose' }),
    }).catch(() => { /* nothing to tell: the widget simply stays */ });
  });

  // The gauges appear with the first state: a widget the program refuses (no token)
  // shows only its header rather than five empty gauges.
  poll();
})();
