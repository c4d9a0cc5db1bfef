// The live preview in headless Chromium against `vstudio demo --preview`: the
// page loads without console errors, shows the loading progress and then the
// studio, a text_1 command from the command panel shows its subtitle on the
// drawn screen, the buttons are drawn with their pictures, a drag on the
// screen moves the camera, and requests without
// the key are refused. A screenshot of the studio is kept.
//
//   VSTUDIO_EXE=build/default/vstudio PREVIEW_OUT=build/default/tests/preview node --test preview.test.mjs

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const exe = process.env.VSTUDIO_EXE;
const outDir = process.env.PREVIEW_OUT || join(here, 'out');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
assert.ok(exe, 'VSTUDIO_EXE names the vstudio program');
mkdirSync(outDir, { recursive: true });

// The demo's launch, no steps, and an exit far away: the studio stays for the test.
const work = mkdtempSync(join(tmpdir(), 'vstudio-preview-'));
const demoScript = JSON.parse(readFileSync(join(here, '../../assets/demo/script.json'), 'utf8'));
const scriptFile = join(work, 'script.json');
writeFileSync(scriptFile, JSON.stringify({ launch: demoScript.launch, steps: [], exit: { at: 600, object: 'OutScene', method: 'GetExit' } }));

const until = async (what, fn, timeoutMs = 30000, everyMs = 50) => {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
};

let demo, browser;
after(async () => {
  if (browser) await browser.close();
  if (demo && demo.exitCode === null) {
    const gone = new Promise((r) => demo.once('exit', r));
    demo.kill('SIGTERM');
    await gone;
  }
  rmSync(work, { recursive: true, force: true });
});

test('the preview page shows the studio and drives it', { timeout: 240000 }, async () => {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--window-size=1600,900'] });
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 900 });
  const consoleErrors = [];
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  page.on('response', (r) => { if (r.status() >= 400) consoleErrors.push(`${r.status()} ${r.url()}`); });

  demo = spawn(exe, ['demo', '--preview', '0', '--script', scriptFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '', stderr = '';
  demo.stderr.on('data', (d) => { stderr += d; });
  const address = await new Promise((resolve, reject) => {
    demo.stdout.on('data', (d) => {
      stdout += d;
      const m = stdout.match(/preview on (http:\/\/127\.0\.0\.1:\d+\/\?key=[0-9a-f]+)/);
      if (m) resolve(m[1]);
    });
    demo.once('exit', (code) => reject(new Error(`vstudio demo ended (${code}) before its preview: ${stderr}`)));
  });
  const base = new URL(address);
  const key = base.searchParams.get('key');
  assert.match(key, /^[0-9a-f]{32}$/);

  await page.goto(address);
  const state = () => page.evaluate(() => window.vstudioPreview);

  // Loading: the scene with its progress bars drawn, then the studio.
  await until('the studio', async () => (await state()).scene?.scene === 'Studio', 90000);
  const history = (await state()).history;
  assert.ok(history.some((h) => h.scene === 'Loading'), 'the loading scene was drawn');
  const progress = history.filter((h) => h.scene === 'Loading').flatMap((h) => h.sliders);
  assert.ok(progress.some((v) => v > 0), `a loading bar moved: ${JSON.stringify(progress.slice(-20))}`);
  await until('UnityAndroidStart on the timeline', () => page.$eval('#timeline', (e) => e.textContent.includes('UnityAndroidStart')));

  // A text_1 command from the command panel, its text on the drawn screen.
  await page.click('#examples button[data-code="text_1"]');
  const subtitle = '预览里的字幕';
  await page.$eval('#command', (e, text) => {
    const list = JSON.parse(e.value);
    list.Items[0].text = text + '。';
    e.value = JSON.stringify(list);
  }, subtitle);
  await page.click('#send-command');
  await until('the subtitle on the drawn screen', async () => (await state()).drawnTexts.some((t) => t.includes(subtitle)), 60000);
  await until('the command on the timeline', () => page.$eval('#timeline', (e, t) => e.textContent.includes(t), subtitle));
  await page.screenshot({ path: join(outDir, 'preview-studio.png') });

  // The buttons are drawn with their pictures, which the page is served: the
  // like button's heart at twice its size, and no white box where it stands.
  const likePath = 'Canvas/FabulousButton/FabDisplay';
  await until('the like button drawn with its picture', async () => (await state()).drawnPictures.includes(likePath), 30000);
  const like = (await state()).scene.ui.find((e) => e.path === likePath && e.kind === 'image');
  assert.ok(like?.texture?.id, `the like button has a picture: ${JSON.stringify(like)}`);
  const served = await fetch(`${base.protocol}//${base.host}/texture/${like.texture.id}.png?key=${key}`);
  assert.equal(served.status, 200);
  const png = Buffer.from(await served.arrayBuffer());
  assert.equal(png.toString('latin1', 1, 4), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [like.rect[2] * 2, like.rect[3] * 2]);
  const centre = await page.$eval('#screen', (c, r, W, H) => {
    const s = c.width / W;
    return [...c.getContext('2d').getImageData(Math.round((r[0] + r[2] / 2) * s), Math.round((H - r[1] - r[3] / 2) * s), 1, 1).data];
  }, like.rect, (await state()).scene.screen.width, (await state()).scene.screen.height);
  assert.ok(centre.slice(0, 3).some((v) => v < 200), `the like button's centre is no white box: ${centre}`);

  // A drag across the drawn screen steers the camera.
  const camera = async () => (await state()).scene.camera;
  const before = await camera();
  assert.ok(before, 'the studio has a main camera');
  const box = await (await page.$('#screen')).boundingBox();
  const y = box.y + box.height * 0.55;
  // Each step reaches the runtime in a frame of its own: the page posts a move
  // at its next paint (moves between paints become one), and the runtime
  // frames go on past it. A slow paint, as after the screenshot, would
  // otherwise hand the runtime the last move and the lift in one frame, where
  // the touch has ended and no frame sees it move.
  const painted = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const framesPass = async (n) => {
    const from = (await state()).scene.frame;
    await until(`${n} frames`, async () => (await state()).scene.frame >= from + n, 30000, 20);
  };
  await page.mouse.move(box.x + box.width * 0.3, y);
  await page.mouse.down();
  await painted();
  await framesPass(2);
  for (let i = 1; i <= 12; i++) {
    await page.mouse.move(box.x + box.width * (0.3 + i * 0.03), y);
    await painted();
    await framesPass(2);
  }
  await page.mouse.up();
  const moved = (a, b) => a.forward.some((v, i) => Math.abs(v - b.forward[i]) > 1e-3) ||
                          a.position.some((v, i) => Math.abs(v - b.position[i]) > 1e-3);
  await until('the camera to move', async () => moved(await camera(), before), 10000);

  // The rendered view: the renderer's frames, and a click on one is a touch at its pixel.
  await page.click('input[name=view][value=rendered]');
  await until('rendered frames', async () => (await state()).renderedFrames >= 2, 60000);
  // The element takes each new frame as it comes, so between two it may hold none.
  const image = () => page.$eval('#rendered', (e) => ({ width: e.naturalWidth, height: e.naturalHeight, shown: !e.hidden }));
  const shown = await until('a rendered frame of the screen', async () => {
    const i = await image();
    return i.width > 0 ? i : null;
  }, 10000, 20);
  assert.deepEqual(shown, { width: 1920, height: 1080, shown: true });
  assert.ok(await page.$eval('#screen', (e) => e.hidden), 'the diagram makes way');
  const touches = [];
  page.on('request', (r) => { if (r.url().includes('/lines') && (r.postData() || '').includes('"touch"')) touches.push(r.postData()); });
  const frameBox = await (await page.$('#rendered')).boundingBox();
  await page.mouse.click(frameBox.x + frameBox.width * 0.25, frameBox.y + frameBox.height * 0.75);
  await until('the touch lines', async () => touches.length >= 2, 10000);
  const began = JSON.parse(touches[0]).touches[0];
  assert.equal(began.phase, 'began');
  assert.ok(Math.abs(began.x - 480) <= 2 && Math.abs(began.y - 270) <= 2, `touched at ${began.x}, ${began.y}`);

  // Without the key, or with another one, nothing is served or taken.
  const origin = `${base.protocol}//${base.host}`;
  for (const path of ['/', '/scene', '/events', '/font', '/texture/1.png', '/frame.jpg', '/scene?key=0123456789abcdef0123456789abcdef']) {
    const r = await fetch(origin + path);
    assert.equal(r.status, 403, path);
  }
  const refused = await fetch(origin + '/lines', { method: 'POST', body: '{"object":"OutScene","method":"GetExit"}' });
  assert.equal(refused.status, 403);
  assert.equal((await fetch(`${origin}/scene?key=${key}`)).status, 200);
  assert.ok(!(await page.$eval('#timeline', (e) => e.textContent)).includes('UnityGetExitAndroid'), 'the refused exit did not run');

  assert.deepEqual(consoleErrors, [], 'no console errors');
});
