#!/usr/bin/env node
// Makes the page's map files from the npm packages pinned in package-lock.json (installed by
// scripts/setup, integrity checked by npm): Leaflet with its licence, and worldmap.js, the
// world's land, country borders and US state borders as one script that sets WORLD_MAP.
// Usage: node scripts/build-vendor.mjs OUT_DIR. Works offline; writes each file whole.
import fs from 'node:fs';
import path from 'node:path';

const ROOT = path.resolve(import.meta.dirname, '..');
const MODULES = path.join(ROOT, 'node_modules');
const PACKAGES = ['leaflet', 'world-atlas', 'us-atlas', 'topojson-client'];

function fail(message) {
  console.error('build-vendor: ' + message);
  process.exit(1);
}

// The installed packages must be the ones the lock file pins.
function checkPins() {
  const lock = JSON.parse(fs.readFileSync(path.join(ROOT, 'package-lock.json'), 'utf8'));
  for (const name of PACKAGES) {
    const pinned = lock.packages?.['node_modules/' + name]?.version;
    if (!pinned) fail(`${name} is not in package-lock.json`);
    let installed;
    try {
      installed = JSON.parse(fs.readFileSync(path.join(MODULES, name, 'package.json'), 'utf8')).version;
    } catch (e) {
      fail(`${name} is not installed: run scripts/setup (npm ci) first`);
    }
    if (installed !== pinned) fail(`${name} ${installed} is installed, package-lock.json pins ${pinned}: run scripts/setup`);
  }
}

const readJSON = (rel) => JSON.parse(fs.readFileSync(path.join(MODULES, rel), 'utf8'));

// Longitude and latitude to two decimals: about a kilometre, plenty for a world map.
function rounded(coords) {
  if (typeof coords[0] === 'number') return [Math.round(coords[0] * 100) / 100, Math.round(coords[1] * 100) / 100];
  return coords.map(rounded);
}

async function worldMap() {
  const topojson = await import('topojson-client');
  const land = readJSON('world-atlas/land-50m.json');
  const countries = readJSON('world-atlas/countries-50m.json');
  const states = readJSON('us-atlas/states-10m.json');
  const merged = topojson.merge(land, land.objects.land.geometries);
  // Shared arcs only (a ≠ b): the lines between two countries or states, not the coasts.
  const borders = topojson.mesh(countries, countries.objects.countries, (a, b) => a !== b);
  const stateLines = topojson.mesh(states, states.objects.states, (a, b) => a !== b);
  const data = {
    land: { type: 'GeometryCollection', geometries: [{ type: merged.type, coordinates: rounded(merged.coordinates) }] },
    borders: { type: borders.type, coordinates: rounded(borders.coordinates) },
    states: { type: stateLines.type, coordinates: rounded(stateLines.coordinates) },
  };
  return '// Natural Earth 1:50m land and country borders (public domain) and US Census state borders\n' +
    '// (public domain), from world-atlas and us-atlas, longitude and latitude to two decimals.\n' +
    'window.WORLD_MAP=' + JSON.stringify(data) + ';\n';
}

function writeWhole(file, content) {
  const tmp = file + '.part';
  fs.writeFileSync(tmp, content);
  fs.renameSync(tmp, file);
}

async function main() {
  const out = process.argv[2];
  if (!out) fail('usage: build-vendor.mjs OUT_DIR');
  checkPins();
  fs.mkdirSync(out, { recursive: true });
  const leaflet = path.join(MODULES, 'leaflet');
  // The source map is not shipped, so the script does not point at it.
  const library = fs.readFileSync(path.join(leaflet, 'dist', 'leaflet.js'), 'utf8')
    .replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
  writeWhole(path.join(out, 'leaflet.js'), library);
  writeWhole(path.join(out, 'leaflet.css'), fs.readFileSync(path.join(leaflet, 'dist', 'leaflet.css')));
  writeWhole(path.join(out, 'leaflet-LICENSE.txt'), fs.readFileSync(path.join(leaflet, 'LICENSE')));
  writeWhole(path.join(out, 'worldmap.js'), await worldMap());
}

main().catch((e) => fail(e && e.stack ? e.stack : String(e)));
