// The Network tab's world map: home, the servers an app talks to and traced routes, drawn
// with Leaflet over the program's own world data (no map service). Leaflet and the data load
// only when a map is first needed. Text from peers enters the map as text nodes only, never
// as markup (Leaflet's tooltips would take markup).
'use strict';

(function () {
  const LIVE = '#4ee04e';
  const OTHER = '#7fb8ff';
  const ROUTE = '#ff9a1f';
  const PALE = 'rgb(90,150,230)';
  const LAND = '#5aa98a';
  const STATE_LINES = '#d9efe6';
  const BORDER_LINES = '#f2fbf7';
  const MAX_LABEL = 60;

  function located(info) {
    return !!info && typeof info === 'object' && info.hasLoc === true && Number.isFinite(info.lat) &&
      Number.isFinite(info.lon) && Math.abs(info.lat) <= 90 && Math.abs(info.lon) <= 180;
  }

  function cut(s) {
    s = String(s == null ? '' : s);
    return s.length > MAX_LABEL ? s.slice(0, MAX_LABEL - 1) + '…' : s;
  }

  // A place's name: its city, else region, else country, else host name, else address.
  function placeName(info) {
    if (!info || typeof info !== 'object') return '';
    return cut(info.city || info.region || info.country || info.host || info.ip || '');
  }

  // The curve from a to b ([latitude, longitude]): a quadratic Bézier whose control point is the
  // midpoint moved north by a fifth of the distance, in 49 points. Across the date line b moves
  // by 360° towards a, so the line takes the short way (Leaflet draws beyond ±180).
  function arcPoints(a, b) {
    const [lat1, lon1] = a;
    let [lat2, lon2] = b;
    if (lon2 - lon1 > 180) lon2 -= 360;
    else if (lon1 - lon2 > 180) lon2 += 360;
    const dLat = lat2 - lat1;
    const dLon = lon2 - lon1;
    const d = Math.hypot(dLat, dLon);
    let nLat = 0;
    let nLon = 0;
    if (d > 0) {
      nLat = dLon / d;
      nLon = -dLat / d;
      if (nLat < 0) { nLat = -nLat; nLon = -nLon; }
    }
    const cLat = (lat1 + lat2) / 2 + 0.2 * d * nLat;
    const cLon = (lon1 + lon2) / 2 + 0.2 * d * nLon;
    const points = [];
    for (let i = 0; i <= 48; i++) {
      const t = i / 48;
      const u = 1 - t;
      points.push([u * u * lat1 + 2 * u * t * cLat + t * t * lat2, u * u * lon1 + 2 * u * t * cLon + t * t * lon2]);
    }
    return points;
  }

  // What the map shows, from the inspector's reply and the trace on screen:
  // { home, points: [{ ip, lat, lon, live, traced, name }], routes: [{ ip, hops: [...] }],
  //   traced: [addresses], single }.
  function marksOf(details, trace) {
    const marks = { home: null, points: [], routes: [], traced: [], single: true };
    const home = details && details.home;
    if (located(home)) marks.home = home;
    const traced = trace && Array.isArray(trace.ips) ? trace.ips.map(String) : [];
    marks.traced = traced;
    marks.single = traced.length <= 1;
    const conns = details && details.app && Array.isArray(details.app.conns) ? details.app.conns : [];
    const seen = new Map();
    for (const c of conns) {
      if (!c || !located(c.info)) continue;
      const ip = String(c.remoteIP);
      const live = c.state === 'Connected';
      const known = seen.get(ip);
      if (known) { known.live = known.live || live; continue; }
      const p = { ip, lat: c.info.lat, lon: c.info.lon, live, traced: traced.includes(ip), name: placeName(c.info) };
      seen.set(ip, p);
      marks.points.push(p);
    }
    for (const ip of traced) {
      const reply = trace.data && trace.data[ip];
      if (!marks.home && reply && located(reply.home)) marks.home = reply.home;
      const hops = reply && Array.isArray(reply.hops) ? reply.hops : [];
      const route = { ip, hops: [] };
      for (const h of hops) {
        if (!h || !located(h.info)) continue;
        route.hops.push({
          n: Number(h.n) || 0, ip: String(h.ip || ''), lat: h.info.lat, lon: h.info.lon,
          place: placeName(h.info), org: cut(h.info.org || ''), ms: Number.isFinite(h.ms) && h.ms >= 0 ? h.ms : null,
        });
      }
      marks.routes.push(route);
    }
    return marks;
  }

  function hasMarks(marks) {
    return marks.points.length > 0 || marks.routes.some((r) => r.hops.length > 0);
  }

  // Home, the points with their live flags, the traced addresses and the hops on the routes:
  // the map is drawn again only when this changes.
  function marksKey(marks) {
    return JSON.stringify([
      marks.home ? [marks.home.lat, marks.home.lon] : null,
      marks.points.map((p) => p.ip + (p.live ? '+' : '-')).sort(),
      marks.traced,
      marks.routes.map((r) => r.hops.map((h) => h.n + '@' + h.ip)),
    ]);
  }

  // ------------------------------------------------------------ loading the files

  let loading = null;  // a promise of true (ready) or false (failed), made once

  function loadOnce(make) {
    return new Promise((resolve) => {
      const el = make();
      el.onload = () => resolve(true);
      el.onerror = () => resolve(false);
      document.head.appendChild(el);
    });
  }

  function loadFiles() {
    loading ||= (async () => {
      const css = await loadOnce(() => Object.assign(document.createElement('link'),
        { rel: 'stylesheet', href: 'vendor/leaflet.css' }));
      if (!css) return false;
      if (!(await loadOnce(() => Object.assign(document.createElement('script'), { src: 'vendor/leaflet.js' })))) return false;
      if (!window.L || !window.L.map) return false;
      if (!(await loadOnce(() => Object.assign(document.createElement('script'), { src: 'vendor/worldmap.js' })))) return false;
      const w = window.WORLD_MAP;
      return !!w && typeof w === 'object' && !!w.land && !!w.borders && !!w.states;
    })();
    return loading;
  }

  let failed = false;

  // ------------------------------------------------------------ drawing

  let current = null;  // { slot, map, layer, key }

  function text(lines, className) {
    const box = document.createElement('div');
    if (className) box.className = className;
    lines.forEach((line, i) => {
      if (i) box.appendChild(document.createElement('br'));
      box.appendChild(document.createTextNode(line));
    });
    return box;
  }

  const COMPUTER = '<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true">' +
    '<rect x="3" y="4" width="18" height="12" rx="1.5" fill="none" stroke="#1d2a3a" stroke-width="2"/>' +
    '<path d="M8 20h8M12 16v4" stroke="#1d2a3a" stroke-width="2" stroke-linecap="round"/></svg>';

  function createMap(slot) {
    const L = window.L;
    const w = window.WORLD_MAP;
    slot.classList.add('net-map-ready');
    const map = L.map(slot, {
      zoomControl: true, attributionControl: false, minZoom: 1, maxZoom: 8, preferCanvas: true,
      maxBounds: [[-85, -250], [85, 250]], maxBoundsViscosity: 1, worldCopyJump: false,
      // Marks taken off go at once, not after a fade.
      fadeAnimation: false,
    });
    L.control.attribution({ prefix: false }).addAttribution('Natural Earth · US Census').addTo(map);
    map.setView([35, -40], 2);
    const base = L.canvas({ padding: 0.5 });
    const still = { renderer: base, interactive: false };
    L.geoJSON(w.land, Object.assign({ style: { stroke: false, fill: true, fillColor: LAND, fillOpacity: 1 } }, still)).addTo(map);
    L.geoJSON(w.states, Object.assign({ style: { color: STATE_LINES, weight: 0.6, opacity: 0.45, fill: false } }, still)).addTo(map);
    L.geoJSON(w.borders, Object.assign({ style: { color: BORDER_LINES, weight: 1, opacity: 0.75, fill: false } }, still)).addTo(map);
    const layer = L.layerGroup().addTo(map);
    return { slot, map, layer, key: null };
  }

  function hopTip(h) {
    const lines = ['Stop ' + h.n + ' · ' + (h.place || h.ip)];
    lines.push((h.org || h.ip) + (h.ms !== null ? ' · ' + h.ms + ' ms' : ''));
    return text(lines);
  }

  function draw(view, marks) {
    const L = window.L;
    const layer = view.layer;
    layer.clearLayers();
    const tracing = marks.traced.length > 0;
    const home = marks.home ? [marks.home.lat, marks.home.lon] : null;

    // Lines first.
    if (home) {
      for (const p of marks.points) {
        const line = arcPoints(home, [p.lat, p.lon]);
        if (tracing) {
          L.polyline(line, { color: PALE, opacity: 0.45, weight: 2, interactive: false }).addTo(layer);
          continue;
        }
        if (p.live) L.polyline(line, { color: LIVE, opacity: 0.25, weight: 9, interactive: false }).addTo(layer);
        L.polyline(line, { color: p.live ? LIVE : OTHER, opacity: 0.95, weight: p.live ? 3.5 : 2, interactive: false })
          .addTo(layer);
      }
    }
    for (const r of marks.routes) {
      const line = (home ? [home] : []).concat(r.hops.map((h) => [h.lat, h.lon]));
      if (line.length < 2) continue;
      L.polyline(line, { color: ROUTE, opacity: 0.2, weight: 8, interactive: false }).addTo(layer);
      L.polyline(line, { color: ROUTE, opacity: 0.95, weight: marks.single ? 3 : 2.5, interactive: false }).addTo(layer);
    }

    // Dots on top: the stops, the servers, then home above all.
    for (const r of marks.routes) {
      for (const h of r.hops) {
        let mark;
        if (marks.single) {
          const badge = document.createElement('div');
          badge.className = 'net-map-stop';
          badge.textContent = String(h.n);
          mark = L.marker([h.lat, h.lon], { icon: L.divIcon({ html: badge, className: 'net-map-stop-icon', iconSize: [20, 20] }) });
        } else {
          mark = L.circleMarker([h.lat, h.lon], { radius: 5, stroke: false, fillColor: ROUTE, fillOpacity: 1 });
        }
        mark.bindTooltip(hopTip(h), { direction: 'top' }).addTo(layer);
      }
    }
    for (const p of marks.points) {
      const fill = p.traced ? ROUTE : p.live ? LIVE : OTHER;
      L.circleMarker([p.lat, p.lon], { radius: 7, color: '#ffffff', weight: 2.5, opacity: 1, fillColor: fill, fillOpacity: 1 })
        .addTo(layer);
      // The label is a layer of its own, so that clearing the marks always takes it along.
      L.tooltip({ permanent: true, direction: 'bottom', className: 'net-map-label', offset: [0, 6], interactive: false })
        .setLatLng([p.lat, p.lon]).setContent(text([p.name || p.ip])).addTo(layer);
    }
    if (home) {
      const pin = document.createElement('div');
      pin.className = 'net-map-home';
      pin.innerHTML = COMPUTER;  // the program's own picture, no outside text
      L.marker(home, { icon: L.divIcon({ html: pin, className: 'net-map-home-icon', iconSize: [40, 40] }), zIndexOffset: 10000 })
        .bindTooltip(text(['This PC' + (marks.home.city ? ' · ' + cut(marks.home.city) : '')]), { direction: 'top' })
        .addTo(layer);
    }
    fit(view.map, marks, home);
  }

  function fit(map, marks, home) {
    const routeHops = marks.routes.flatMap((r) => r.hops.map((h) => [h.lat, h.lon]));
    let spots;
    if (marks.traced.length && routeHops.length) spots = routeHops;
    else spots = marks.points.map((p) => [p.lat, p.lon]).concat(routeHops);
    if (home) spots = [home].concat(spots);
    const distinct = new Set(spots.map((s) => s.join(',')));
    if (distinct.size === 1) map.setView(spots[0], 5);
    else if (distinct.size > 1) map.fitBounds(window.L.latLngBounds(spots), { padding: [36, 36], maxZoom: 7 });
  }

  // Draws marks into slot (the inspector's map element, which the page's redraws leave alone).
  // Called whenever the inspector or a trace changes; draws only when the marks' key changed.
  async function updateMap(slot, marks) {
    if (!slot || !hasMarks(marks)) return;
    if (!(await loadFiles())) {
      failed = true;
      slot.style.display = 'none';
      return;
    }
    // Gone, or hidden meanwhile: a map laid out at no size would fit its view to nothing.
    if (!slot.isConnected || slot.clientHeight === 0) return;
    if (!current || current.slot !== slot) {
      if (current) current.map.remove();
      current = createMap(slot);
    }
    const key = marksKey(marks);
    current.map.invalidateSize();
    if (current.key === key) return;
    current.key = key;
    draw(current, marks);
  }

  // The inspector closed: the map goes with its element.
  function dropMap() {
    if (current) current.map.remove();
    current = null;
  }

  window.NetMap = Object.freeze({
    arcPoints, marksOf, marksKey, hasMarks, placeName, updateMap, dropMap,
    unavailable: () => failed,
  });
})();
