// Updates in the real window, against a manifest server of the test's own on 127.0.0.1:
// the banner, the settings' checks, refused and good archives, a download without a
// length, and the start-up check switched off. The application runs from a per-user
// install made for each case (versions/0.1.9 and `current`), with a throw-away minisign
// key given through the end-to-end overrides.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, symlinkSync,
  writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By, until } from 'selenium-webdriver';
import { BINARY, invoke, startApp, stopApp, waitUntilReady, withScreenshotOnFailure } from '../lib/app.js';

const RUNNING = '0.1.9';
const NEXT = '0.2.0';

let work;
let server;
let serverOrigin;
const requests = [];
// What the server answers: the manifest, and the archives by name.
let manifest = null;
const archives = new Map();
let slowArchive = null;  // {release}: sends part of a body without a length, then waits

function sign(keyName, file) {
  execFileSync('minisign', ['-S', '-q', '-s', path.join(work, `${keyName}.key`), '-m', file, '-x', `${file}.${keyName}.minisig`,
    '-t', 'tesmel test'], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readFileSync(`${file}.${keyName}.minisig`).toString('base64');
}

// The release the good archive holds: a bin/tesmel that records how it was started.
function makeRelease(version, marker) {
  const tree = path.join(work, `tree-${version}`);
  mkdirSync(path.join(tree, 'bin'), { recursive: true });
  writeFileSync(path.join(tree, 'bin', 'tesmel'), `#!/bin/sh\necho "${version} $*" > "${marker}"\n`);
  chmodSync(path.join(tree, 'bin', 'tesmel'), 0o755);
  const archive = path.join(work, `tesmel-${version}.tar.gz`);
  execFileSync('tar', ['-C', tree, '-czf', archive, '.']);
  return archive;
}

function manifestFor(version, archiveName, signature, platform = 'linux-x86_64-app') {
  return JSON.stringify({
    version, pub_date: '2026-12-17T09:00:00Z',
    platforms: { [platform]: { url: `${serverOrigin}/downloads/tesmel/${archiveName}`, signature } },
  });
}

// A per-user install of this build as version 0.1.9, in a fresh folder.
function makeInstall() {
  const root = mkdtempSync(path.join(work, 'install-'));
  mkdirSync(path.join(root, 'versions', RUNNING, 'bin'), { recursive: true });
  copyFileSync(BINARY, path.join(root, 'versions', RUNNING, 'bin', 'tesmel'));
  chmodSync(path.join(root, 'versions', RUNNING, 'bin', 'tesmel'), 0o755);
  symlinkSync(path.join('versions', RUNNING), path.join(root, 'current'));
  return root;
}

// `relaunches`: the case ends with the application replaced by another executable, which
// leaves the WebDriver session without its browser: only the driver is stopped then.
async function withInstalledApp(name, body, { data = mkdtempSync(path.join(work, 'data-')), relaunches = false } = {}) {
  const root = makeInstall();
  process.env.XDG_DATA_HOME = data;
  const app = await startApp(path.join(root, 'current', 'bin', 'tesmel'));
  try {
    await waitUntilReady(app.driver);
    await withScreenshotOnFailure(app.driver, name, () => body(app.driver, root));
  } finally {
    if (relaunches) await app.service.kill();
    else await stopApp(app);
  }
  return data;
}

const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), 10000);
const button = (driver, label) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)="${label}"]`)), 10000);
const openSettings = async (driver) =>
  (await driver.wait(until.elementLocated(By.xpath('//button[@role="tab"][.="設定"]')), 10000)).click();
const statusLine = (driver, text) =>
  driver.wait(until.elementTextIs(find(driver, '.update-status'), text), 10000);
const bannerText = async (driver) => (await find(driver, '.update-banner .message')).getText();

describe('updates', () => {
  before(async () => {
    work = mkdtempSync(path.join(tmpdir(), 'tesmel-e2e-update-'));
    for (const key of ['release', 'other']) {
      execFileSync('minisign', ['-G', '-W', '-p', path.join(work, `${key}.pub`), '-s', path.join(work, `${key}.key`)],
        { stdio: 'ignore' });
    }
    server = http.createServer((request, response) => {
      requests.push(request.url);
      const name = request.url.replace('/downloads/tesmel/', '');
      if (name === 'latest.json' && manifest) {
        response.writeHead(200, { 'content-type': 'application/json' }).end(manifest);
      } else if (name === 'slow.tar.gz' && slowArchive) {
        response.writeHead(200, { 'content-type': 'application/gzip' });  // no length: chunked
        response.write(Buffer.alloc(4096));
        slowArchive.release = () => response.end(Buffer.alloc(4096));
      } else if (archives.has(name)) {
        response.writeHead(200, { 'content-type': 'application/gzip' }).end(archives.get(name));
      } else {
        response.writeHead(404).end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    serverOrigin = `http://127.0.0.1:${server.address().port}`;
    process.env.TESMEL_AUTOMATION_UPDATE_ENDPOINT = `${serverOrigin}/downloads/tesmel/latest.json`;
    process.env.TESMEL_AUTOMATION_UPDATE_KEY = readFileSync(path.join(work, 'release.pub')).toString('base64');
  });
  after(async () => {
    delete process.env.TESMEL_AUTOMATION_UPDATE_ENDPOINT;
    delete process.env.TESMEL_AUTOMATION_UPDATE_KEY;
    await new Promise((resolve) => server.close(resolve));
    rmSync(work, { recursive: true, force: true });
  });

  test('the banner offers a new version; あとで hides it until the learner checks again', async () => {
    const archive = makeRelease(NEXT, path.join(work, 'unused-marker'));
    archives.set('good.tar.gz', readFileSync(archive));
    manifest = manifestFor(NEXT, 'good.tar.gz', sign('release', archive));
    await withInstalledApp('banner', async (driver) => {
      await driver.wait(async () => (await bannerText(driver).catch(() => '')) === `新しい版 ${NEXT} があります。`, 10000);
      await (await button(driver, 'あとで')).click();
      await driver.wait(async () => (await driver.findElements(By.css('.update-banner'))).length === 0, 5000);
      await openSettings(driver);
      await button(driver, `${NEXT} に更新して再起動`);
      await statusLine(driver, `新しい版 ${NEXT} があります。`);
      await (await button(driver, '今すぐ確認')).click();
      await driver.wait(async () => (await bannerText(driver).catch(() => '')) === `新しい版 ${NEXT} があります。`, 10000);
    });
  });

  test('the settings check: the newest version, and a manifest only for another platform', async () => {
    manifest = manifestFor(RUNNING, 'good.tar.gz', 'unused');
    await withInstalledApp('settings check', async (driver) => {
      await openSettings(driver);
      await (await button(driver, '今すぐ確認')).click();
      await statusLine(driver, '最新の版です。');
      manifest = manifestFor(NEXT, 'good.tar.gz', 'unused', 'darwin-x86_64');
      await (await button(driver, '今すぐ確認')).click();
      await statusLine(driver, '確認できませんでした（この PC 向け（linux-x86_64-app）の更新がありません）');
      assert.equal((await driver.findElements(By.css('.update-banner'))).length, 0);
    });
  });

  test('an archive signed by another key is refused and the installed version stays', async () => {
    const archive = makeRelease(NEXT, path.join(work, 'unused-marker'));
    archives.set('other-key.tar.gz', readFileSync(archive));
    manifest = manifestFor(NEXT, 'other-key.tar.gz', sign('other', archive));
    await withInstalledApp('other key', async (driver, root) => {
      // The start-up check's banner first, so that the tab bar no longer moves.
      await driver.wait(async () => (await bannerText(driver).catch(() => '')) === `新しい版 ${NEXT} があります。`, 10000);
      await openSettings(driver);
      await (await button(driver, `${NEXT} に更新して再起動`)).click();
      await statusLine(driver, '確認できませんでした（更新が別の鍵で署名されています）');
      assert.equal(readlinkSync(path.join(root, 'current')), path.join('versions', RUNNING));
      assert.equal((await invoke(driver, 'app_version', {})).value, RUNNING);
    });
  });

  test('a download without a length shows the banner without a number', async () => {
    slowArchive = {};
    manifest = manifestFor(NEXT, 'slow.tar.gz', 'unused');
    await withInstalledApp('no length', async (driver) => {
      await (await button(driver, '更新して再起動')).click();
      await driver.wait(async () => (await bannerText(driver).catch(() => '')) === '更新しています…（終わると再起動します）',
        10000);
      await driver.wait(() => slowArchive.release !== undefined, 10000);
      slowArchive.release();
      await openSettings(driver);
      await driver.wait(async () => (await find(driver, '.update-status').then((e) => e.getText())).startsWith('確認できませんでした'),
        10000);
    });
    slowArchive = null;
  });

  test('a good archive is installed and the application restarts into it', async () => {
    const marker = path.join(work, 'relaunched');
    const archive = makeRelease(NEXT, marker);
    archives.set('release.tar.gz', readFileSync(archive));
    manifest = manifestFor(NEXT, 'release.tar.gz', sign('release', archive));
    let installRoot;
    await withInstalledApp('good archive', async (driver, root) => {
      installRoot = root;
      await (await button(driver, '更新して再起動')).click();
      // The new version's executable replaces the process and says how it was started; the
      // driver can no longer be asked anything.
      for (let waited = 0; !existsSync(marker) && waited < 300; waited++) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      if (!existsSync(marker)) {
        await openSettings(driver);
        assert.fail(`no restart: ${await (await find(driver, '.update-status')).getText()}`);
      }
    }, { relaunches: true });
    assert.ok(existsSync(marker), `no restart: versions ${readdirSync(path.join(installRoot, 'versions'))}, `
      + `current ${readlinkSync(path.join(installRoot, 'current'))}`);
    assert.equal(readFileSync(marker, 'utf8').trim(), `${NEXT} --automation`);
    assert.equal(readlinkSync(path.join(installRoot, 'current')), path.join('versions', NEXT));
    assert.equal(existsSync(path.join(installRoot, 'versions', RUNNING)), false);
  });

  test('with the start-up check off, starting asks the server nothing', async () => {
    manifest = manifestFor(RUNNING, 'good.tar.gz', 'unused');
    const data = await withInstalledApp('switch off', async (driver) => {
      await openSettings(driver);
      const box = await driver.wait(until.elementLocated(
        By.xpath('//label[contains(., "起動時に新しい版を確認する")]/input')), 10000);
      await box.click();
      await driver.wait(async () => (await invoke(driver, 'settings_load', {})).value.autoUpdateCheck === false, 5000);
    });
    requests.length = 0;
    await withInstalledApp('switched off', async (driver) => {
      await openSettings(driver);
      assert.equal(await (await find(driver, '.update-status')).getText(), '');
      // The worker takes checks in order: had the start asked, its request would come first.
      await (await button(driver, '今すぐ確認')).click();
      await statusLine(driver, '最新の版です。');
      assert.deepEqual(requests, ['/downloads/tesmel/latest.json']);
    }, { data });
  });
});
