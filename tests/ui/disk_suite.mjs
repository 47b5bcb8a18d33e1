// What the Disk tab's browser suites share: pages that open on the Disk tab and files of
// real data.
import fs from 'node:fs';
import path from 'node:path';

// A new page that opens on the Disk tab in Simple or Geek mode. Only its first load is
// set: after a reload the page keeps what it chose itself.
export async function diskTabPage(browser, { geek = false, size, theme } = {}) {
  const page = await browser.newPage(size, theme);
  await page.addInitScript((geek) => {
    if (!sessionStorage.getItem('set')) {
      localStorage.setItem('tab', 'disk');
      localStorage.setItem('geek', geek ? '1' : '0');
      sessionStorage.setItem('set', '1');
    }
  }, geek);
  return page;
}

// A file of real data, not a sparse one (the map and the clean-up count allocated bytes),
// made longer without data to sparseSize and aged by ageDays when asked.
export function makeFile(file, { size = 4096, sparseSize = 0, ageDays = 0 } = {}) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.alloc(size, 113));
  if (sparseSize) fs.truncateSync(file, sparseSize);
  if (ageDays) {
    const t = Date.now() / 1000 - ageDays * 86400;
    fs.utimesSync(file, t, t);
  }
}
