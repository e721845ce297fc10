// The desktop's window shortcuts: Ctrl+W closes the window and Ctrl+Q quits; either ends
// the application. WebDriver hands its key presses to the web view itself, past the
// window's shortcuts, so these are pressed at the X server (XTEST, through xdotool).
// Each case needs an application of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startApp, stopApp, withScreenshotOnFailure, waitUntilReady } from '../lib/app.js';

const xdotool = (...args) => promisify(execFile)('xdotool', args);

for (const [name, keys] of [['Ctrl+W closes the window and ends the application', 'ctrl+w'],
                            ['Ctrl+Q quits the application', 'ctrl+q']]) {
  test(name, async () => {
    const app = await startApp();
    try {
      await withScreenshotOnFailure(app.driver, name, async () => {
        await waitUntilReady(app.driver);
        // No window manager: the key goes to the window under the pointer.
        await xdotool('mousemove', '200', '200');
        await xdotool('key', keys);
        let gone = false;
        for (let i = 0; i < 50 && !gone; i++) {
          try {
            await app.driver.getTitle();
            await new Promise((resolve) => setTimeout(resolve, 100));
          } catch {
            gone = true;
          }
        }
        assert.ok(gone, 'the window is still there');
      });
    } finally {
      await stopApp(app).catch(() => {});
    }
  });
}
