// The live preview page: draws the runtime's scene snapshot and turns clicks
// and drags into touch lines. Everything comes from the runtime's own server,
// and every request carries the key of the page's address.
'use strict';

const key = new URLSearchParams(location.search).get('key') || '';
const withKey = (path) => path + (path.includes('?') ? '&' : '?') + 'key=' + encodeURIComponent(key);

const canvas = document.getElementById('screen');
const ctx = canvas.getContext('2d');
const textures = new Map();  // "id/version" -> Image
let scene = null;
let drawPending = false;
const FONT = 'vstudio-measure';

// What the latest drawing showed, for people and tests reading the page.
window.vstudioPreview = { scene: null, drawnTexts: [], drawnPictures: [], frames: 0, history: [], view: 'diagram', renderedFrames: 0 };

// The runtime measures text on this font; drawing with it keeps the widths.
const measureFont = new FontFace(FONT, `url(${withKey('/font')})`);
measureFont.load().then((f) => { document.fonts.add(f); requestDraw(); }, () => {});

// --- lines to the runtime, in order -------------------------------------
let posting = Promise.resolve();
function post(lines) {
  const body = (Array.isArray(lines) ? lines : [lines]).map((l) => typeof l === 'string' ? l : JSON.stringify(l)).join('\n');
  posting = posting.then(() => fetch(withKey('/lines'), { method: 'POST', body, headers: { 'Content-Type': 'text/plain' } }))
    .then((r) => { if (!r.ok) addRow(logList, { level: 'error', text: `the preview refused the lines (${r.status})` }); },
          () => addRow(logList, { level: 'error', text: 'the runtime is gone' }));
  return posting;
}

// --- the stream ------------------------------------------------------------
const events = new EventSource(withKey('/events'));
events.addEventListener('scene', (e) => {
  scene = JSON.parse(e.data);
  window.vstudioPreview.scene = scene;
  requestDraw();
});
const timelineList = document.getElementById('timeline');
const logList = document.getElementById('log');
events.addEventListener('timeline', (e) => addRow(timelineList, JSON.parse(e.data)));
events.addEventListener('log', (e) => addRow(logList, JSON.parse(e.data)));
// Query replies are shown indented, to be read.
const pretty = (text) => { try { return JSON.stringify(JSON.parse(text), null, 2); } catch (err) { return text; } };
events.addEventListener('reply', (e) => { document.getElementById('reply').textContent = pretty(e.data); });

function addRow(list, row) {
  const li = document.createElement('li');
  const t = document.createElement('span');
  t.className = 't';
  t.textContent = row.t !== undefined ? row.t.toFixed(3) : '';
  li.append(t);
  if (row.dir !== undefined) {
    li.className = row.dir === 'runtime->host' ? 'out' : row.dir === 'host->runtime' ? 'in' : '';
    li.append(`${row.dir}  ${row.what}  ${row.detail}`);
  } else {
    if (row.level === 'error') li.className = 'error';
    li.append(row.text);
  }
  const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  list.append(li);
  while (list.children.length > 500) list.firstChild.remove();
  if (atEnd) list.scrollTop = list.scrollHeight;
}

// --- drawing ------------------------------------------------------------------
function requestDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; draw(); });
}

const rgba = (c, alpha = 1) => c ? `rgba(${Math.round(c[0] * 255)},${Math.round(c[1] * 255)},${Math.round(c[2] * 255)},${c[3] * alpha})` : '#fff';

function texture(t) {
  if (!t || !t.id) return null;
  const id = `${t.id}/${t.version || 0}`;
  let img = textures.get(id);
  if (!img) {
    img = new Image();
    img.onload = requestDraw;
    img.src = withKey(`/texture/${t.id}.png?v=${t.version || 0}`);
    textures.set(id, img);
    if (textures.size > 400) textures.delete(textures.keys().next().value);
  }
  return img.complete && img.naturalWidth ? img : null;
}

function draw() {
  if (!scene) return;
  const W = scene.screen.width, H = scene.screen.height;
  const width = Math.max(320, Math.round(canvas.clientWidth * (window.devicePixelRatio || 1)));
  const height = Math.round(width * H / W);
  if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
  const s = width / W;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = '#1a1f29';
  ctx.fillRect(0, 0, width, height);
  ctx.setTransform(s, 0, 0, s, 0, 0);  // screen pixels from here on, y down
  drawStudio(W, H);
  const drawn = [], pictures = [];
  for (const e of scene.ui) if (e.enabled) drawElement(e, H, drawn, s, pictures);
  for (const l of scene.labels) {
    drawText(l.text, l.rect[0], l.rect[1], l.rect[2], l.rect[3], l.fontSize, l.color, l.alignment);
    drawn.push(l.text);
  }
  const p = window.vstudioPreview;
  p.drawnTexts = drawn;
  p.drawnPictures = pictures;
  p.frames++;
  // Scene and bars of each drawing, so a reader can tell the loading progress went by.
  p.history.push({ frame: scene.frame, scene: scene.scene,
                   sliders: scene.ui.filter((e) => e.kind === 'slider' && e.enabled).map((e) => e.value) });
  if (p.history.length > 5000) p.history.splice(0, 1000);
  document.getElementById('status').textContent =
    `frame ${scene.frame} · ${scene.time.toFixed(2)} s · scene ${scene.scene ?? '—'} · ${W}×${H}` +
    (scene.timeScale !== 1 ? ` · time scale ${scene.timeScale}` : '');
}

// The 3D studio through the main camera: a floor grid, object places and collider outlines.
function drawStudio(W, H) {
  const cam = scene.camera;
  if (!cam) return;
  const f = 1 / Math.tan((cam.fieldOfView * Math.PI / 180) / 2);
  const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const project = (p) => {
    const d = sub(p, cam.position);
    const z = dot(d, cam.forward);
    if (z <= cam.nearClipPlane) return null;
    const x = dot(d, cam.right) * f / (cam.aspect * z), y = dot(d, cam.up) * f / z;
    return [(x * 0.5 + 0.5) * W, (0.5 - y * 0.5) * H, z];
  };
  const line = (a, b) => {
    const pa = project(a), pb = project(b);
    if (!pa || !pb) return;
    ctx.moveTo(pa[0], pa[1]);
    ctx.lineTo(pb[0], pb[1]);
  };
  ctx.lineWidth = 1.5;
  ctx.strokeStyle = 'rgba(120,140,170,0.25)';
  ctx.beginPath();
  for (let i = -10; i <= 10; i++) { line([i, 0, -10], [i, 0, 10]); line([-10, 0, i], [10, 0, i]); }
  ctx.stroke();
  ctx.fillStyle = 'rgba(255,200,90,0.8)';
  for (const o of scene.objects) {
    if (o.layer === 'UI') continue;
    const p = project(o.position);
    if (p) ctx.fillRect(p[0] - 3, p[1] - 3, 6, 6);
  }
  ctx.strokeStyle = 'rgba(90,220,160,0.9)';
  ctx.beginPath();
  for (const c of scene.colliders) {
    if (!c.enabled) continue;
    if (c.shape === 'box') {
      const k = c.corners;
      for (const [a, b] of [[0, 1], [2, 3], [4, 5], [6, 7], [0, 2], [1, 3], [4, 6], [5, 7], [0, 4], [1, 5], [2, 6], [3, 7]]) line(k[a], k[b]);
    } else if (c.shape === 'sphere') {
      const p = project(c.worldCenter);
      if (!p) continue;
      const r = c.worldRadius * f / p[2] * H / 2;
      ctx.moveTo(p[0] + r, p[1]);
      ctx.arc(p[0], p[1], r, 0, Math.PI * 2);
    }
  }
  ctx.stroke();
}

function drawElement(e, H, drawn, s, pictures) {
  const [x, bottom, w, h] = e.rect;
  const y = H - bottom - h;
  ctx.save();
  if (e.clip) {
    // Below a mask only the part inside its rectangle shows.
    const [cx, cbottom, cw, ch] = e.clip;
    ctx.beginPath();
    ctx.rect(cx, H - cbottom - ch, cw, ch);
    ctx.clip();
  }
  if (e.rotation) {
    // Turns about the vertical axis show as a narrowing, in the plane as a rotation.
    const rad = (d) => d * Math.PI / 180;
    ctx.translate(x + w / 2, y + h / 2);
    ctx.rotate(-rad(e.rotation[2]));
    ctx.scale(Math.cos(rad(e.rotation[1])), Math.cos(rad(e.rotation[0])));
    ctx.translate(-(x + w / 2), -(y + h / 2));
  }
  switch (e.kind) {
    case 'text':
      drawText(e.text, x, y, w, h, e.fontSize, e.color, e.alignment);
      if (e.text) drawn.push(e.text);
      break;
    case 'image':
    case 'rawImage': {
      const img = texture(e.texture);
      if (img) {
        let [sx, sy, sw, sh] = e.spriteRect || [0, 0, img.naturalWidth, img.naturalHeight];
        sy = img.naturalHeight - sy - sh;  // sprite rectangles count from the bottom
        let [dx, dy, dw, dh] = [x, y, w, h];
        if (e.preserveAspect && sw > 0 && sh > 0) {
          const k = Math.min(w / sw, h / sh);
          dw = sw * k; dh = sh * k; dx = x + (w - dw) / 2; dy = y + (h - dh) / 2;
        }
        ctx.globalAlpha = e.color ? e.color[3] : 1;
        ctx.drawImage(img, sx, sy, sw, sh, dx, dy, dw, dh);
        pictures.push(e.path);
      } else if (!e.texture || !e.texture.id) {
        ctx.fillStyle = rgba(e.color);  // an image without a picture shows its colour
        ctx.fillRect(x, y, w, h);
      }
      break;
    }
    case 'slider': {
      const span = e.maxValue - e.minValue;
      const part = span ? (e.value - e.minValue) / span : 0;
      ctx.fillStyle = 'rgba(0,0,0,0.5)';
      ctx.fillRect(x, y, w, h);
      ctx.fillStyle = '#3fb950';
      ctx.fillRect(x, y, w * Math.max(0, Math.min(1, part)), h);
      ctx.strokeStyle = 'rgba(255,255,255,0.6)';
      ctx.lineWidth = 1 / s;
      ctx.strokeRect(x, y, w, h);
      break;
    }
    case 'button':
      ctx.strokeStyle = e.interactable ? 'rgba(255,255,255,0.5)' : 'rgba(255,255,255,0.2)';
      ctx.setLineDash([6, 4]);
      ctx.lineWidth = 1.5 / s;
      ctx.strokeRect(x, y, w, h);
      break;
    case 'inputField':
      ctx.strokeStyle = e.focused ? '#58a6ff' : 'rgba(255,255,255,0.5)';
      ctx.lineWidth = 2 / s;
      ctx.strokeRect(x, y, w, h);
      break;
  }
  ctx.restore();
}

function drawText(text, x, y, w, h, size, color, alignment) {
  if (!text) return;
  const lines = text.split(/\r?\n/);
  ctx.font = `${size}px "${FONT}", sans-serif`;
  ctx.fillStyle = rgba(color);
  ctx.textBaseline = 'middle';
  const a = alignment || 'UpperLeft';
  const horizontal = a.endsWith('Left') ? 'left' : a.endsWith('Right') ? 'right' : 'center';
  ctx.textAlign = horizontal;
  const tx = horizontal === 'left' ? x : horizontal === 'right' ? x + w : x + w / 2;
  const total = lines.length * size;
  let top = a.startsWith('Upper') ? y : a.startsWith('Lower') ? y + h - total : y + (h - total) / 2;
  for (const l of lines) {
    ctx.fillText(l, tx, top + size / 2);
    top += size;
  }
}

window.addEventListener('resize', requestDraw);

// --- the rendered view: the renderer's frames, one request after another --
const rendered = document.getElementById('rendered');
let renderedTimer = 0;
function nextFrame(delay) {
  clearTimeout(renderedTimer);
  if (window.vstudioPreview.view !== 'rendered') return;
  // A fresh address each time, so nothing is taken from a cache; at most the page's rate.
  renderedTimer = setTimeout(() => requestAnimationFrame(() => {
    if (window.vstudioPreview.view === 'rendered') rendered.src = withKey('/frame.jpg?n=' + Date.now());
  }), delay);
}
rendered.addEventListener('load', () => { window.vstudioPreview.renderedFrames++; nextFrame(0); });
rendered.addEventListener('error', () => nextFrame(250));  // none rendered yet, or none at all
for (const choice of document.querySelectorAll('input[name=view]')) {
  choice.addEventListener('change', () => {
    const view = choice.value;
    window.vstudioPreview.view = view;
    canvas.hidden = view !== 'diagram';
    rendered.hidden = view !== 'rendered';
    if (view === 'rendered') nextFrame(0); else requestDraw();
  });
}

// --- touches from the drawn screen or the rendered frame ---------------
const fingers = new Map();  // pointerId -> finger id
function screenPoint(ev) {
  const r = ev.currentTarget.getBoundingClientRect();
  // The rendered frame is the screen pixel for pixel; the diagram is drawn to the snapshot's screen.
  const frame = ev.currentTarget === rendered && rendered.naturalWidth > 0;
  const W = frame ? rendered.naturalWidth : scene ? scene.screen.width : 1920;
  const H = frame ? rendered.naturalHeight : scene ? scene.screen.height : 1080;
  const x = (ev.clientX - r.left) / r.width * W, y = H - (ev.clientY - r.top) / r.height * H;
  return { x: Math.round(x * 10) / 10, y: Math.round(y * 10) / 10 };
}
function touch(id, phase, p) { return { input: 'touch', touches: [{ id, phase, x: p.x, y: p.y }] }; }
let pendingMove = null;
function lift(ev, phase) {
  if (!fingers.has(ev.pointerId)) return;
  const id = fingers.get(ev.pointerId);
  fingers.delete(ev.pointerId);
  if (pendingMove && pendingMove.id === id) { post(touch(id, 'moved', pendingMove.p)); pendingMove = null; }
  post(touch(id, phase, screenPoint(ev)));
}
for (const surface of [canvas, rendered]) {
  surface.addEventListener('dragstart', (ev) => ev.preventDefault());
  surface.addEventListener('pointerdown', (ev) => {
    ev.preventDefault();
    surface.setPointerCapture(ev.pointerId);
    let id = 0;
    while ([...fingers.values()].includes(id)) id++;
    fingers.set(ev.pointerId, id);
    post(touch(id, 'began', screenPoint(ev)));
  });
  surface.addEventListener('pointermove', (ev) => {
    if (!fingers.has(ev.pointerId)) return;
    const first = !pendingMove;
    pendingMove = { id: fingers.get(ev.pointerId), p: screenPoint(ev) };
    // One move a display frame at most; the runtime takes the movement from the last position.
    if (first) requestAnimationFrame(() => { const m = pendingMove; pendingMove = null; if (m) post(touch(m.id, 'moved', m.p)); });
  });
  surface.addEventListener('pointerup', (ev) => lift(ev, 'ended'));
  surface.addEventListener('pointercancel', (ev) => lift(ev, 'canceled'));
}

// --- commands ------------------------------------------------------------------
// "{backend}" stands for the runtime's backend, whose simulator serves these pictures and videos;
// the event words and the mute switch ("0" or "1") are those the studio takes.
const examples = {
  model_1: [{ code: 'model_1', eventType: 'play' }],
  'model_1 suspend': [{ code: 'model_1', eventType: 'suspend' }],
  video_1: [{ code: 'video_1', url: '{backend}/files/videos/first.mp4,{backend}/files/videos/second.mp4', eventType: 'play', isMute: '0' }],
  'video_1 mute': [{ code: 'video_1', isMute: '1' }],
  'video_1 stop': [{ code: 'video_1', eventType: 'stop' }],
  banner_1: [{ code: 'banner_1', images: '{backend}/files/pictures/one.png,{backend}/files/pictures/two.png,{backend}/files/pictures/three.png', eventType: 'play' }],
  'banner_1 one': [{ code: 'banner_1', images: '{backend}/files/pictures/single.png', eventType: 'play' }],
  'banner_1 stop': [{ code: 'banner_1', images: '{backend}/files/pictures/single.png', eventType: 'stop' }],
  text_1: [{ code: 'text_1', text: '欢迎来到虚拟演播室。', textColor: '#FFFFFF', font: '36', textAlignment: 'center' }],
  marquee_1: [{ code: 'marquee_1', text: '今日要闻：虚拟演播室全新上线', textColor: '#FFD700', font: '30' }],
  tv_1: [{ code: 'tv_1', text: '演示台', textColor: '#FFFFFF', font: '26', textAlignment: 'center', animationStyle: 'style_1', intervalTime: '4' }],
};
let backend = '';
fetch(withKey('/backend')).then((r) => r.json()).then((j) => { backend = j.backend || ''; }, () => {});
const withBackend = (items) => JSON.parse(JSON.stringify(items).replaceAll('{backend}', backend));
const command = document.getElementById('command');
const exampleBox = document.getElementById('examples');
for (const [name, items] of Object.entries(examples)) {
  const b = document.createElement('button');
  b.textContent = name;
  b.dataset.code = name;
  b.addEventListener('click', () => { command.value = JSON.stringify({ Items: withBackend(items) }, null, 1); });
  exampleBox.append(b);
}
command.value = JSON.stringify({ Items: examples.text_1 }, null, 1);
document.getElementById('send-command').addEventListener('click', () => {
  let list;
  try { list = JSON.stringify(JSON.parse(command.value)); } catch (err) { alert('The command list is not JSON: ' + err.message); return; }
  post({ object: 'U3dAppInteractive', method: 'GetText', arg: list });
});
document.getElementById('send-line').addEventListener('click', () => {
  post(document.getElementById('line').value.split('\n').filter((l) => l.trim()));
});

// A comment is typed into the studio's input field: a tap focuses it, then the text is submitted.
document.getElementById('comment-form').addEventListener('submit', (ev) => {
  ev.preventDefault();
  const input = document.getElementById('comment');
  const text = input.value;
  if (!text) return;
  input.value = '';
  const field = scene && scene.ui.find((e) => e.kind === 'inputField' && e.enabled);
  const lines = [];
  if (field && !field.focused) {
    const p = { x: field.rect[0] + field.rect[2] / 2, y: field.rect[1] + field.rect[3] / 2 };
    lines.push(touch(9, 'began', p), touch(9, 'ended', p));
  }
  post(lines).then(() => new Promise((r) => setTimeout(r, 150)))
    .then(() => post({ input: 'text', text, submit: true }));
});
