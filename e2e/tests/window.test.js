// The window, the embedded assets and what the page can reach.
import { describe } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import { BUILD, invoke, waitUntilReady, withReadyApp } from '../lib/app.js';

describe('the window', () => {
  const check = withReadyApp();

  check('opens on index.html at 1000 × 780 with the title Tesmel', async (driver) => {
    assert.equal(await driver.getCurrentUrl(), 'tesmel://app/index.html');
    assert.equal(await driver.getTitle(), 'Tesmel');
    assert.deepEqual(await driver.executeScript('return [innerWidth, innerHeight]'), [1000, 780]);
    assert.equal(await driver.executeScript('return document.documentElement.lang'), 'ja');
    assert.equal(await driver.executeScript('return isSecureContext'), true);
  });

  check('does not shrink below 640 × 520', async (driver) => {
    await driver.manage().window().setRect({ width: 300, height: 200 });
    await driver.sleep(300);
    const [width, height] = await driver.executeScript('return [innerWidth, innerHeight]');
    assert.ok(width >= 640 && height >= 520, `inner size ${width} × ${height}`);
    await driver.manage().window().setRect({ width: 800, height: 600 });
    await driver.sleep(300);
    assert.deepEqual(await driver.executeScript('return [innerWidth, innerHeight]'), [800, 600]);
  });

  check('serves /words.json exactly as built, as JSON', async (driver) => {
    const dictionary = readFileSync(readFileSync(path.join(BUILD, 'host/embedded-dictionary.txt'), 'utf8').trim());
    const served = await driver.executeAsyncScript(`
      const done = arguments[0];
      fetch('./words.json').then(async (response) => {
        const bytes = new Uint8Array(await response.arrayBuffer());
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
        done({ status: response.status, type: response.headers.get('content-type'), length: bytes.length,
               sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') });
      }, (error) => done({ error: String(error) }));`);
    assert.equal(served.status, 200);
    assert.match(served.type, /^application\/json/);
    assert.equal(served.length, dictionary.length);
    assert.equal(served.sha256, createHash('sha256').update(dictionary).digest('hex'));
  });

  check('sends the content-security policy that admits only the application', async (driver) => {
    const policy = await driver.executeAsyncScript(`
      const done = arguments[0];
      fetch('./index.html').then((r) => done(r.headers.get('content-security-policy')));`);
    for (const directive of ["default-src 'self'", "img-src 'self' data:", "style-src 'self' 'unsafe-inline'",
                             "media-src 'self' blob:", "connect-src 'self'"]) {
      assert.ok(policy.split(/;\s*/).includes(directive), `missing ${directive} in ${policy}`);
    }
  });

  check('answers an unknown path with index.html', async (driver) => {
    const [stats, index] = await driver.executeAsyncScript(`
      const done = arguments[0];
      Promise.all(['./stats', './index.html'].map((p) => fetch(p).then((r) => r.text()))).then(done);`);
    assert.equal(stats, index);
    assert.match(stats, /<title>Tesmel<\/title>/);
    await driver.get('tesmel://app/stats/deeper');
    assert.equal(await driver.getTitle(), 'Tesmel');
    await driver.get('tesmel://app/index.html');
    await waitUntilReady(driver);
  });

  check('lets the page reach no other origin: no connection is made', async (driver) => {
    const connections = [];
    const server = net.createServer((socket) => { connections.push(socket.remoteAddress); socket.destroy(); });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    try {
      const outcomes = await driver.executeAsyncScript(`
        const [port, done] = arguments;
        const attempt = (run) => run().then(() => 'reached', (e) => 'refused: ' + (e && e.name));
        Promise.all([
          attempt(() => fetch('http://127.0.0.1:' + port + '/')),
          attempt(() => fetch('https://127.0.0.1:' + port + '/', { mode: 'no-cors' })),
          attempt(() => new Promise((ok, fail) => {
            const socket = new WebSocket('ws://127.0.0.1:' + port + '/');
            socket.onopen = ok; socket.onerror = () => fail(new Error('websocket'));
          })),
        ]).then(done);`, port);
      for (const outcome of outcomes) assert.match(outcome, /^refused/);
      // A navigation away from the application is refused as well.
      await driver.executeScript(`location.href = 'http://127.0.0.1:${port}/'`);
      await driver.sleep(500);
      assert.equal(await driver.getCurrentUrl(), 'tesmel://app/index.html');
      assert.deepEqual(connections, []);
    } finally {
      server.close();
    }
  });

  check('takes real clicks and key presses, with the editing shortcuts in text fields', async (driver) => {
    await driver.executeScript(`
      const root = document.getElementById('root');
      root.insertAdjacentHTML('beforeend',
        '<input id="field" aria-label="field"><button id="press">押す</button><p id="out"></p>');
      document.getElementById('press').addEventListener('click', async () => {
        document.getElementById('out').textContent = 'version ' + await window.tesmel.invoke('app_version');
      });`);
    const field = await driver.findElement(By.id('field'));
    await field.sendKeys('hello world');
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'));
    await field.sendKeys('replaced');
    assert.equal(await field.getAttribute('value'), 'replaced');
    await driver.findElement(By.id('press')).click();
    await driver.wait(async () => (await driver.findElement(By.id('out')).getText()) !== '', 5000);
    assert.equal(await driver.findElement(By.id('out')).getText(), 'version 0.1.9');
  });

  check('renders Japanese text with real glyphs, not boxes', async (driver) => {
    // A kanji must look unlike another kanji and unlike the box drawn for an unassigned
    // code point; without a CJK font all three would be the same box.
    // Drawn in a layer of their own above the screens, so that nothing covers them.
    await driver.executeScript(`
      const root = document.createElement('div');
      root.style.cssText = 'position:fixed;left:0;top:0;z-index:10;background:#fff;color:#000';
      document.body.append(root);
      for (const [id, text] of [['kanji1', '語'], ['kanji2', '単'], ['nofont', '\\u0378']]) {
        root.insertAdjacentHTML('beforeend',
          '<span id="' + id + '" style="display:inline-block;font-size:96px;line-height:1;padding:4px">' + text + '</span>');
      }`);
    // Element screenshots come back blank under Xvfb; crop the window's screenshot instead,
    // once the spans have been painted.
    await driver.executeAsyncScript(
      'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));');
    const screenshot = await driver.takeScreenshot();
    const ink = await driver.executeAsyncScript(`
      const [screenshot, done] = arguments;
      const image = new Image();
      image.onload = () => {
        const pixels = (id) => {
          const box = document.getElementById(id).getBoundingClientRect();
          const canvas = document.createElement('canvas');
          canvas.width = 64; canvas.height = 64;
          const context = canvas.getContext('2d');
          const scale = devicePixelRatio;
          context.drawImage(image, box.x * scale, box.y * scale, box.width * scale, box.height * scale, 0, 0, 64, 64);
          const data = context.getImageData(0, 0, 64, 64).data;
          const dark = [];
          for (let i = 0; i < data.length; i += 4) dark.push(data[i] + data[i + 1] + data[i + 2] < 384 ? 1 : 0);
          return dark;
        };
        const [a, b, box] = ['kanji1', 'kanji2', 'nofont'].map(pixels);
        const differ = (x, y) => x.reduce((n, v, i) => n + (v !== y[i] ? 1 : 0), 0);
        done({ inkA: a.reduce((s, v) => s + v, 0), kanjiVsKanji: differ(a, b), kanjiVsBox: differ(a, box) });
      };
      image.onerror = () => done({ error: 'the screenshot is not a readable image' });
      image.src = 'data:image/png;base64,' + screenshot;`, screenshot);
    assert.equal(ink.error, undefined);
    assert.ok(ink.inkA > 100, `the kanji left ${ink.inkA} dark pixels`);
    assert.ok(ink.kanjiVsKanji > 100, `two kanji differ in ${ink.kanjiVsKanji} pixels only`);
    assert.ok(ink.kanjiVsBox > 100, `the kanji differs from the box in ${ink.kanjiVsBox} pixels only`);
  });

  check('tells the one listener, the shell, that the engine is in', async (driver) => {
    await driver.navigate().refresh();
    // The shell is the page's listener: it leaves the loading line once it hears "ready".
    await driver.wait(until.elementLocated(By.css('[role="tablist"]')), 10000);
    const status = await invoke(driver, 'app_status', {});
    assert.equal(status.value.state, 'ready');
    assert.ok(status.value.words > 0);
  });
});
