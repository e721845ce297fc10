// The window as a learner starts it, without WebDriver: it draws without GPU compositing,
// which WebDriver cannot photograph on this WebKit, so its pixels are read from the X server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { BINARY } from '../lib/app.js';

const PAGE_BACKGROUND = 0xfbfbfd; // the light theme's --bg
const GTK_BACKGROUND = 0xf6f5f4; // what an undrawn GTK window shows

// A display of the test's own. xdotool's search and xwd both walk every window of the
// display and fail when another client's window goes away meanwhile, as the windows of an
// earlier test did while they closed.
async function ownDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const exited = new Promise((resolve) => xvfb.once('exit', resolve));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.endsWith('\n')) resolve(text.trim());
    });
    exited.then((code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { display: `:${number}`, stop: () => { xvfb.kill(); return exited; } };
}

// Starts tesmel as the run command does; resolves once the page has painted and loaded.
function startLearnerWindow(display) {
  const app = spawn(BINARY, [], {
    env: { ...process.env, DISPLAY: display, G_MESSAGES_DEBUG: 'tesmel' },
    stdio: ['ignore', 'pipe', 'pipe'], // GLib writes debug messages to standard output
  });
  let log = '';
  const exited = new Promise((resolve) => app.once('exit', resolve));
  const started = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no first paint and page load within 20 s:\n${log}`)), 20000);
    const read = (chunk) => {
      log += chunk;
      if (log.includes('firstPaint') && log.includes('page loaded at')) {
        clearTimeout(timer);
        resolve();
      }
    };
    app.stdout.on('data', read);
    app.stderr.on('data', read);
    app.on('exit', (code) => reject(new Error(`tesmel ended with ${code} before it painted:\n${log}`)));
  });
  // Stops the application and resolves once it has ended, its windows gone with it.
  const stop = () => {
    app.kill();
    return exited;
  };
  return { stop, started, log: () => log };
}

// The window's pixels as 0xRRGGBB numbers, from an XWD dump (32 bits per pixel, ZPixmap).
function windowPixels(display, windowId) {
  const dump = execFileSync('xwd', ['-display', display, '-silent', '-id', windowId],
    { maxBuffer: 64 << 20, timeout: 10000 });
  const field = (index) => dump.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
    [field(0), field(4), field(5), field(7), field(11), field(12), field(19)];
  assert.equal(bitsPerPixel, 32, 'the display is expected at 24-bit colour in 32-bit pixels');
  const start = headerSize + colours * 12;
  const pixels = new Uint32Array(width * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = start + y * bytesPerLine + x * 4;
      const value = byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at);
      pixels[y * width + x] = value & 0xffffff;
    }
  }
  return pixels;
}

test('the learner\'s window draws the page without WebDriver', async (t) => {
  const { display, stop: stopDisplay } = await ownDisplay();
  const { stop, started, log } = startLearnerWindow(display);
  t.after(async () => {
    await stop();
    await stopDisplay();
  });
  await started;
  const windowId = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Tesmel$'],
    { env: { ...process.env, DISPLAY: display }, timeout: 10000 }).toString().trim().split('\n')[0];

  // The first screen may still be rendering its panels: look again for up to 5 s.
  let share = {};
  for (let attempt = 0; attempt < 25; ++attempt) {
    const pixels = windowPixels(display, windowId);
    let page = 0, gtk = 0, ink = 0;
    for (const pixel of pixels) {
      if (pixel === PAGE_BACKGROUND) ++page;
      else if (pixel === GTK_BACKGROUND) ++gtk;
      else if (((pixel >> 16) & 0xff) < 100 && ((pixel >> 8) & 0xff) < 100 && (pixel & 0xff) < 100) ++ink;
    }
    share = { page: page / pixels.length, gtk: gtk / pixels.length, ink };
    if (share.page > 0.2 && share.ink > 200) break;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.ok(share.page > 0.2, `page background on ${(share.page * 100).toFixed(1)}% of the window\n${log()}`);
  assert.ok(share.gtk < 0.01, `undrawn window on ${(share.gtk * 100).toFixed(1)}% of it`);
  assert.ok(share.ink > 200, `only ${share.ink} dark pixels: no text drawn`);
});
