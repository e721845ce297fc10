// What the sync tests run beside the application: the real tesmel-server on a loopback
// port it chose itself, and private desktop sessions (a session bus with an unlocked
// gnome-keyring, a HOME and data folders of their own), one per application instance.
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { BUILD, tempFolder } from './app.js';

export const SERVER_BINARY = path.join(BUILD, 'server/tesmel-server');

// Starts tesmel-server with an SQLite store and mails written into a folder. The port is
// the one the server bound (it is given port 0), read from its first log line; the store
// stays in `folder`, so a server started again on it keeps its rows. `port`: the port of
// a server stopped just before, for a restart where the clients expect it.
export async function startServer(folder = tempFolder('tesmel-e2e-server-'), port = 0) {
  const mailDir = path.join(folder, 'mail');
  mkdirSync(mailDir, { recursive: true });
  const child = spawn(SERVER_BINARY, ['--listen', `127.0.0.1:${port}`, '--database', `sqlite:${path.join(folder, 'server.db')}`,
    '--mail-dir', mailDir, '--rate-account', '0', '--rate-sync', '0', '--rate-mail', '0'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const bound = await new Promise((resolve, reject) => {
    let log = '';
    const listen = (chunk) => {
      log += chunk;
      const found = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (found) resolve(Number(found[1]));
    };
    child.stdout.on('data', listen);
    child.stderr.on('data', listen);
    child.once('exit', (code) => reject(new Error(`tesmel-server ended (${code}) before listening:\n${log}`)));
  });
  const origin = `http://127.0.0.1:${bound}`;
  return {
    folder, mailDir, origin,
    syncEndpoint: `${origin}/v1/sync`,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// The newest sign-in code mailed to `email`.
export function mailedCode(server, email) {
  const mails = readdirSync(server.mailDir).filter((name) => name.endsWith('.eml')).sort();
  for (const name of mails.reverse()) {
    const text = readFileSync(path.join(server.mailDir, name), 'utf8');
    if (!text.includes(`To: ${email}\r\n`)) continue;
    const code = /^(\d{6})\r?$/m.exec(text.split('\r\n\r\n').slice(1).join('\n'));
    if (code) return code[1];
  }
  throw new Error(`no code mailed to ${email} in ${server.mailDir}`);
}

// Ends the validity of every sign-in code the server has issued, in its own store, as the
// passing of their ten minutes would.
export function expireCodes(server) {
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', path.join(server.folder, 'server.db'),
    "UPDATE challenges SET expires_at = strftime('%s', 'now') - 1"]);
}

// What the service calls the key: its hash, as every client sends it.
const keyHash = (key) => createHash('sha256').update(key).update(Buffer.from([0x1f])).update('tsk').digest('hex');

async function syncRequest(server, key, fields) {
  const reply = await fetch(server.syncEndpoint, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ k: keyHash(key), changes: [], ...fields }),
  });
  if (!reply.ok) throw new Error(`sync: ${reply.status} ${await reply.text()}`);
  return reply.json();
}

// The rows the service holds for `key`, asked the way any client asks.
export async function serverRows(server, key) {
  const rows = [];
  let cursor = null;
  for (;;) {
    const page = await syncRequest(server, key, cursor ?? {});
    rows.push(...page.changes);
    if (!page.more) return rows;
    cursor = page.cursor;
  }
}

// Stores review states under `key` as another device would send them.
export async function sendRows(server, key, states) {
  await syncRequest(server, key, { changes: states.map((state) => ({
    w: state.wordID, s: state.stability, d: state.difficulty, e: state.ease, i: state.interval, r: state.reps,
    l: state.lapses, lr: state.lastReview, nr: state.nextReview, rc: state.recent, u: state.updatedAt })) });
}

// Processes that carry HOME=`home` in their environment.
function processesOf(home) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push(Number(entry));
    } catch { /* gone, or not ours */ }
  }
  return found;
}

// A private desktop session: its own session bus (a second instance on a shared bus
// would hand over to the first) and an unlocked keyring on it. `env` is the application's
// environment, `extra` added; `end()` stops what runs in it.
export function privateSession(extra = {}) {
  const home = tempFolder('tesmel-e2e-device-');
  const runtime = path.join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'), XDG_RUNTIME_DIR: runtime,
    NO_AT_BRIDGE: '1', ...extra };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.GNOME_KEYRING_CONTROL;
  const [address] = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1'],
    { env, encoding: 'utf8' }).trim().split('\n');
  env.DBUS_SESSION_BUS_ADDRESS = address;
  const keyring = execFileSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'],
    { env, input: 'tesmel-test', encoding: 'utf8' });
  for (const line of keyring.split('\n')) {
    const [name, value] = line.split('=');
    if (name === 'GNOME_KEYRING_CONTROL') env.GNOME_KEYRING_CONTROL = value;
  }
  return {
    env,
    async end() {
      for (const pid of processesOf(home)) {
        try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
      }
      for (let waited = 0; processesOf(home).length > 0; waited += 50) {
        if (waited >= 10000) throw new Error(`processes ${processesOf(home)} outlived their session`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
  };
}
