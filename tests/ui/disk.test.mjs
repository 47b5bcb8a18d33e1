// The Disk tab against the real program: a scan of a real folder tree started from the
// page, opening folders by slice and by row, Back, the house and the centre, a folder that
// left the map, the speed tests' progress and error, and the note about folders it could
// not read. Screenshots in both themes at both sizes.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  BIG, PANEL, alterState, openPage, programAndBrowser, saveArtifact, viewText, waitFor,
} from './harness.mjs';
import { diskTabPage, makeFile } from './disk_suite.mjs';

const MiB = 2 ** 20;

describe('Disk tab', () => {
  let profile;
  let program;
  let browser;
  let tree;

  programAndBrowser((r) => ({ profile, program, browser } = r), (p) => {
    tree = path.join(p.root, 'tree');
    makeFile(path.join(tree, 'alpha', 'big.bin'), { size: 3 * MiB });
    makeFile(path.join(tree, 'beta', 'x.bin'), { size: 1 * MiB });
    makeFile(path.join(tree, 'gamma', 'delta', 'e.bin'), { size: 2 * MiB });
    makeFile(path.join(tree, 'gamma', 'f.bin'), { size: MiB / 2 });
    makeFile(path.join(tree, 'top.bin'), { size: MiB / 4 });
  });

  // The page on the Disk tab. Scans the page asks for go to the test's tree instead of the
  // whole drive; the paths of /api/diskmap it asks for are kept in order.
  async function diskPage({ geek = false, size = PANEL, theme = 'dark', change = null, nullFor = null } = {}) {
    const page = await diskTabPage(browser, { geek, size, theme });
    page.mapAsks = [];
    page.scans = [];
    await page.route('**/api/action', async (route) => {
      const body = JSON.parse(route.request().postData() || '{}');
      if (body.action === 'disk.scan') {
        page.scans.push(body.path);
        return route.continue({ postData: JSON.stringify({ ...body, path: tree }) });
      }
      return route.continue();
    });
    await page.route('**/api/diskmap*', async (route) => {
      const asked = new URL(route.request().url()).searchParams.get('path');
      page.mapAsks.push(asked);
      if (nullFor && nullFor.has(asked)) {
        return route.fulfill({ status: 200, contentType: 'application/json', body: 'null\n' });
      }
      return route.continue();
    });
    if (change) await alterState(page, change);
    await openPage(page, program, { big: size === BIG });
    return page;
  }

  async function scanned(page) {
    await waitFor(async () => (await page.locator('.disk-rows .disk-row').count()) > 0,
      { timeout: 30000, message: 'the map rows' });
  }

  async function crumb(page) {
    return page.evaluate(() => document.querySelector('.disk-folder')?.textContent || '');
  }

  test('a scan from the page draws the rings and rows of the tree, largest first', async () => {
    const page = await diskPage();
    const text = await viewText(page);
    assert.match(text, /Find space/);
    // The system drive is the target at first.
    const scanButton = page.getByRole('button', { name: /^Scan \/ \(main drive\)$/ });
    await scanButton.click();
    await waitFor(() => page.scans.length === 1, { message: 'the scan to be asked for' });
    assert.equal(page.scans[0], '/');
    await scanned(page);
    const rows = await page.locator('.disk-rows .disk-row .disk-name').allInnerTexts();
    assert.deepEqual(rows, ['alpha ›', 'gamma ›', 'beta ›', 'top.bin']);
    assert.match(await viewText(page), /Scanned in \d+ s/);
    // The map is the test tree, not the drive: the button offers a scan of "/", not a rescan.
    assert.ok(await page.getByRole('button', { name: /^Scan \/ \(main drive\)$/ }).isVisible());
    // One ring slice per entry inside, one per entry of each folder outside.
    assert.equal(await page.locator('path.disk-slice').count(), 4 + 4);
    assert.equal(await page.locator('.disk-middle-name').textContent(), 'tree');
    assert.equal(await page.locator('path.disk-slice[data-path$="/alpha"]').locator('title').textContent(),
      'alpha – 3 MB');
    // No lump and no file opens a folder; files have the pile's buttons.
    assert.equal(await page.locator('.disk-row').filter({ hasText: 'top.bin' }).locator('[data-act="collector.add"]').count(), 1);
    assert.deepEqual(page.errors || [], []);
    await page.close();
  });

  test('folders open by slice and by row; Back, the centre and the house go up', async () => {
    const page = await diskPage({ geek: true });
    await scanned(page);
    // A slice's box centre may fall in the rings' middle: the click goes to the slice itself.
    await page.locator(`path.disk-slice[data-path="${tree}/gamma"]`).first().dispatchEvent('click');
    await waitFor(async () => (await crumb(page)) === 'gamma', { message: 'gamma opened by its slice' });
    assert.deepEqual(await page.locator('.disk-rows .disk-row .disk-name').first().allInnerTexts(), ['delta ›']);
    await page.locator('button.disk-name', { hasText: 'delta' }).click();
    await waitFor(async () => (await crumb(page)) === 'delta', { message: 'delta opened by its row' });
    assert.equal(await page.locator('.disk-crumbs [data-act="disk.home"]').getAttribute('title'), `Back to ${tree}`);

    await page.locator('circle.disk-middle.up').click();
    await waitFor(async () => (await crumb(page)) === 'gamma', { message: 'the centre to go up one folder' });
    assert.equal(await page.locator('circle.disk-middle.up title').textContent(), 'Up one folder');
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await waitFor(async () => (await crumb(page)) === '', { message: 'Back to reach the root' });
    assert.equal(await page.locator('circle.disk-middle.up').count(), 0);

    await page.locator('button.disk-name', { hasText: 'gamma' }).click();
    await page.locator('button.disk-name', { hasText: 'delta' }).click();
    await waitFor(async () => (await crumb(page)) === 'delta');
    await page.locator('.disk-crumbs [data-act="disk.home"]').click();
    await waitFor(async () => (await crumb(page)) === '', { message: 'the house to go to the root' });
    assert.deepEqual(page.mapAsks.slice(-1), ['']);
    assert.ok(page.mapAsks.includes(`${tree}/gamma/delta`), page.mapAsks.join(' | '));
    await page.close();
  });

  test('a folder that left the map sends the page to the root', async () => {
    const gone = new Set();
    const page = await diskPage({ nullFor: gone });
    await scanned(page);
    gone.add(`${tree}/beta`);
    await page.locator('button.disk-name', { hasText: 'beta' }).click();
    await waitFor(() => page.mapAsks.filter((p) => p === '').length >= 2, { message: 'the root asked for again' });
    const at = page.mapAsks.indexOf(`${tree}/beta`);
    assert.ok(at >= 0);
    assert.equal(page.mapAsks[at + 1], '');
    assert.equal(await crumb(page), '');
    assert.equal(await page.locator('.disk-middle-name').textContent(), 'tree');
    await page.close();
  });

  test('drive speed: test all, a test in progress, a waiting drive and a failed one', async () => {
    const drives = (await program.state('disk')).disk.drives;
    assert.ok(drives.length >= 1, 'the machine lists its drives');
    assert.equal(drives[0].letter, '/');
    assert.equal(drives[0].system, true);
    const fakeDrives = [
      { ...drives[0], testing: { phase: 'Writing', progress: 0.25 }, test: { readMBs: 812.4, writeMBs: 455.6, date: 'Jan 2' } },
      { ...drives[0], letter: '/media/stick', label: 'STICK', type: 'Removable', system: false, queued: true, error: '' },
      { ...drives[0], letter: '/data', label: 'Data', system: false, used: 0.95, error: 'not enough free space to test' },
    ];
    for (const theme of ['dark', 'light']) {
      for (const size of [PANEL, BIG]) {
        const page = await diskPage({ geek: true, size, theme, change: (doc) => { if (doc.disk) doc.disk.drives = fakeDrives; } });
        await page.waitForSelector('.disk-speed-drive');
        const cards = await page.locator('.disk-speed-drive').allInnerTexts();
        assert.equal(cards.length, 3);
        assert.match(cards[0], /Writing… 25%/);
        assert.match(cards[0], /Top\s+812 MB\/s\s+456 MB\/s · Jan 2/);
        assert.match(cards[1], /Waiting to test…/);
        assert.match(cards[2], /not enough free space to test/);
        assert.equal(await page.locator('.disk-speed-drive').nth(2).locator('.disk-error').count(), 1);
        assert.equal(await page.locator('.disk-speed-drive').nth(2).locator('.meter span.warn').count(), 1);
        assert.ok(await page.getByRole('button', { name: 'Test all drives' }).isDisabled());
        // Three drives: the map card lists them to choose from, the system drive ticked.
        assert.equal(await page.locator('.disk-drive').count(), 3);
        assert.equal(await page.locator('.disk-drive.on').innerText().then((t) => /main drive/.test(t)), true);
        await page.locator('.disk-speed').scrollIntoViewIfNeeded();
        await page.screenshot({ path: saveArtifact(`disk-speed-${theme}-${size.width}.png`), fullPage: true });
        await page.close();
      }
    }

    // Choosing another drive changes the scan button; nothing is sent.
    const page = await diskPage({ geek: true, change: (doc) => { if (doc.disk) doc.disk.drives = fakeDrives.map((d) => ({ ...d, queued: false, testing: undefined })); } });
    await page.locator('.disk-drive', { hasText: 'STICK' }).click();
    await page.getByRole('button', { name: 'Scan /media/stick' }).waitFor();
    const calls = [];
    page.on('request', (r) => { if (r.url().includes('/api/action')) calls.push(JSON.parse(r.postData())); });
    await page.getByRole('button', { name: 'Test all drives' }).click();
    await waitFor(() => calls.length === 1, { message: 'disk.testAll to be posted' });
    assert.deepEqual(calls[0], { action: 'disk.testAll' });
    await page.close();
  });

  test('the note about unreadable folders, only when not run as administrator', async () => {
    for (const admin of [false, true]) {
      const page = await diskPage({
        change: (doc) => {
          doc.isAdmin = admin;
          if (doc.disk && doc.disk.scan) doc.disk.scan.denied = 3;
        },
      });
      await scanned(page);
      const text = await viewText(page);
      if (admin) {
        assert.doesNotMatch(text, /need administrator access/);
      } else {
        assert.match(text, /3 folders need administrator access to look inside\. Restart as administrator/);
        await page.screenshot({ path: saveArtifact('disk-map-denied.png'), fullPage: true });
      }
      await page.close();
    }
  });

  test('going up: the root rule of each system', async () => {
    const page = await diskPage();
    const cases = [
      ['D:\\Games\\Steam', 'D:\\', 'D:\\Games'],
      ['D:\\Games', 'D:\\', 'D:\\'],
      ['D:\\', 'D:\\', 'D:\\'],
      ['d:\\games\\steam', 'D:\\Games', 'D:\\Games'],
      ['C:\\Users\\me\\Videos', 'C:\\Users\\me', 'C:\\Users\\me'],
      ['/home/me/tree/a/b', '/home/me/tree', '/home/me/tree/a'],
      ['/home/me/tree/a', '/home/me/tree', '/home/me/tree'],
      ['/usr/lib', '/', '/usr'],
      ['/usr', '/', '/'],
      ['/ab', '/', '/'],
      ['/', '/', '/'],
    ];
    for (const [from, root, want] of cases) {
      const got = await page.evaluate(([p, r]) => window.DiskTab.parentPath(p, r), [from, root]);
      assert.equal(got, want, `${from} under ${root}`);
    }
    await page.close();
  });

  test('the map in both themes at both sizes', async () => {
    for (const theme of ['dark', 'light']) {
      for (const size of [PANEL, BIG]) {
        const page = await diskPage({ geek: size === BIG, size, theme });
        await scanned(page);
        assert.equal(await page.locator('path.disk-slice').count(), 8);
        await page.screenshot({ path: saveArtifact(`disk-map-${theme}-${size.width}.png`), fullPage: true });
        await page.close();
      }
    }
  });
});
