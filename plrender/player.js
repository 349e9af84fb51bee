// plrender's player: draws a page's playback on a canvas at the page's clock, the picture that
// plrender's painter makes at the same time. Plain script, no framework; the page comes as
// the JSON of the element #page-data (its form is in plrender/html.h).
(function () {
  'use strict';
  const page = JSON.parse(document.getElementById('page-data').textContent);
  const Q = page.q;                      // coordinates are whole 1/Q of the unit
  const total = page.end + page.tail;    // from then on the still
  const speeds = [0.25, 0.5, 1, 2, 4, 8];

  // The scenes with their contours unpacked: for each contour its time and its points as
  // numbers of 1/Q, or the glyph it stands for.
  const scenes = page.s.map(function (s) {
    const shapes = s.d.map(function (d) {
      const contours = [];
      for (let i = 2; i < d.length; ++i) contours.push(d[i]);
      return { paint: d[0], evenodd: (d[1] & 1) !== 0, clear: (d[1] & 2) !== 0, contours: contours };
    });
    return { start: s.t, cleared: s.c, map: s.m, events: s.e, shapes: shapes };
  });
  const outlines = page.o.map(function (o) { return o.map(undelta); });
  function undelta(c) {
    const out = new Float64Array(c.length);
    let x = 0, y = 0;
    for (let i = 0; i + 1 < c.length; i += 2) {
      x += c[i];
      y += c[i + 1];
      out[i] = x / Q;
      out[i + 1] = y / Q;
    }
    return out;
  }

  // The colour map at clock t: the scene's map with its colour events after t undone.
  function mapAt(scene, t) {
    const m = scene.map.slice();
    for (let i = scene.events.length - 1; i >= 0 && scene.events[i][0] > t; --i) m[scene.events[i][1]] = scene.events[i][2];
    return m;
  }
  // Whether blink process b shows its blink-to colour at t: from its start plus the delay,
  // on for b.on, off for b.off, until it ended.
  function blinked(b, t) {
    const from = b[5] + b[4], until = b[6] < 0 ? Infinity : b[6];
    const period = b[2] + b[3];
    if (period === 0 || t < from || t >= until) return false;
    return (t - from) % period >= b[2];
  }
  // The map shown at t: each process in its off phase shows its blink-to entry's colour.
  function shown(map, t) {
    const out = map.slice();
    for (const b of page.k) {
      if (blinked(b, t)) out[b[0]] = map[b[1]];
    }
    return out;
  }

  // The screen: a canvas at the page's size or fitted to the window, and the controls.
  const style = document.createElement('style');
  style.textContent =
    'html,body{margin:0;background:#222;color:#ddd;font:14px sans-serif}' +
    'canvas{display:block;cursor:pointer}' +
    '#bar{display:flex;gap:4px;align-items:center;padding:4px;flex-wrap:wrap}' +
    '#bar button{font:inherit;min-width:2.2em}#bar input{flex:1;min-width:8em}';
  document.head.appendChild(style);
  const canvas = document.createElement('canvas');
  document.body.appendChild(canvas);
  const bar = document.createElement('div');
  bar.id = 'bar';
  document.body.appendChild(bar);
  function button(name, text, title, fn) {
    const b = document.createElement('button');
    b.dataset.name = name;
    b.textContent = text;
    b.title = title;
    b.addEventListener('click', function () { fn(); b.blur(); });
    bar.appendChild(b);
    return b;
  }
  button('restart', '\u21E4', 'Restart (Home)', restart);
  const playButton = button('play', '||', 'Play or pause (Space, or a click on the picture)', toggle);
  button('end', '\u21E5', 'Jump to the end (End)', toEnd);
  button('slower', '\u2212', 'Slower (-)', function () { faster(-1); });
  const speedLabel = document.createElement('span');
  bar.appendChild(speedLabel);
  button('faster', '+', 'Faster (+)', function () { faster(1); });
  const seek = document.createElement('input');
  seek.type = 'range';
  seek.min = 0;
  seek.max = total;
  seek.title = 'The page\'s clock';
  bar.appendChild(seek);
  const timeLabel = document.createElement('span');
  bar.appendChild(timeLabel);
  const fitButton = button('fit', '\u2922', 'Fit to the window or the page\'s size (F)', function () { fit = !fit; layout(); });

  let t = 0;              // the page's clock, milliseconds of play
  let playing = true;
  let speed = 2;          // index into speeds
  let fit = false;        // fitted to the window, else the page's size
  let last = null;        // the time of the last animation frame, while playing
  let run = 0;            // how far the clock has run since the start, restarts and loops included
  let stopAt = null;      // #stop=MS: the clock pauses once it has run this far
  let width = 0, height = 0;  // the canvas's pixels
  let drawn = '';         // what the canvas shows: a new picture only when it changes
  const ctx = canvas.getContext('2d');
  let paths = new Map();  // contours as paths at the canvas's size
  let tiles = new Map();  // pattern tiles by their pattern, pels or bitmap, and colours

  function layout() {
    let w = page.w, h = page.h;
    if (fit) {
      const aw = window.innerWidth, ah = Math.max(window.innerHeight - bar.offsetHeight, 1);
      const s = Math.min(aw / page.w, ah / page.h);
      w = Math.max(1, Math.floor(page.w * s));
      h = Math.max(1, Math.floor(page.h * s));
    }
    canvas.style.margin = fit ? '0 auto' : '0';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const dpr = window.devicePixelRatio || 1;
    width = Math.max(1, Math.round(w * dpr));
    height = Math.max(1, Math.round(h * dpr));
    canvas.width = width;
    canvas.height = height;
    fitButton.textContent = fit ? '\u2921' : '\u2922';
    paths = new Map();
    tiles = new Map();
    drawn = '';
    draw();
  }
  window.addEventListener('resize', function () { if (fit) layout(); });

  // A contour as a path in device pixels: y up from the bottom, 0.78125 of the unit to the
  // top. Its points come placed on the pixels of the page's size, where they are what the
  // painter fills; at another size the same drawing is scaled.
  function contourPath(c) {
    const sx = width, sy = height * 1.28;
    const p = new Path2D();
    if (c.length === 4) {
      for (const pts of outlines[c[1]]) polygon(p, pts, c[2] / Q, c[3] / Q, sx, sy);
    } else {
      polygon(p, undelta(c.slice(1)), 0, 0, sx, sy);
    }
    return p;
  }
  function polygon(p, pts, ox, oy, sx, sy) {
    if (pts.length < 2) return;
    p.moveTo((ox + pts[0]) * sx, height - (oy + pts[1]) * sy);
    for (let i = 2; i + 1 < pts.length; i += 2) p.lineTo((ox + pts[i]) * sx, height - (oy + pts[i + 1]) * sy);
    p.closePath();
  }
  function pathOf(c) {
    let p = paths.get(c);
    if (p === undefined) {
      p = contourPath(c);
      paths.set(c, p);
    }
    return p;
  }

  // An ink's colour in a map: an entry, a colour of its own, or none (null).
  function colour(ink, map) { return ink === null ? null : typeof ink === 'number' ? map[ink & 15] : ink; }
  // A pel side in whole device pixels, at least one.
  function pels(v, scale) {
    const px = Math.ceil(Math.abs(v) / page.u * scale - 1e-9);
    return px < 1 ? 1 : px > 65535 ? 65535 : px;
  }
  function tileCanvas(w, h, on, off, isOn) {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    const im = g.createImageData(w, h);
    const rgba = function (s) {
      return s === null ? [0, 0, 0, 0] : [parseInt(s.substr(1, 2), 16), parseInt(s.substr(3, 2), 16), parseInt(s.substr(5, 2), 16), 255];
    };
    const a = rgba(on), b = rgba(off);
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) im.data.set(isOn(x, y) ? a : b, (y * w + x) * 4);
    }
    g.putImageData(im, 0, 0);
    return c;
  }
  // The fill style of a paint in a map: a colour, or a pattern locked to the device pixels,
  // hatching counted from the lower-left corner of the screen.
  function fillStyle(p, map) {
    const on = colour(p[0], map), off = colour(p[1], map), pattern = p[2];
    const hatched = pattern >= 1 && pattern <= 3;
    const masked = pattern >= 4 && p[5] >= 0 && p[5] < page.b.length;
    if (!hatched && !masked) return on === null ? '#000000' : on;
    let key, make;
    if (hatched) {
      const v = pattern === 1 || pattern === 3, h = pattern === 2 || pattern === 3;
      const pw = pels(p[3], width), ph = pels(p[4], height * 1.28);
      key = [pattern, v ? pw : 0, h ? ph : 0, on, off].join();
      make = function () {
        const w = v ? Math.min(2 * pw, width) : 1, ht = h ? Math.min(2 * ph, height) : 1;
        return tileCanvas(w, ht, on, off, function (x, y) {
          return (v && x % (2 * pw) < pw) || (h && (((height - 1 - y) % (2 * ph)) + 2 * ph) % (2 * ph) < ph);
        });
      };
    } else {
      const b = page.b[p[5]];
      key = ['m', p[5], on, off].join();
      make = function () {
        const bits = atob(b[2]);
        return tileCanvas(Math.max(b[0], 1), Math.max(b[1], 1), on, off, function (x, y) {
          const i = y * b[0] + x;
          return x < b[0] && y < b[1] && ((bits.charCodeAt(i >> 3) >> (7 - (i & 7))) & 1) !== 0;
        });
      };
    }
    let tile = tiles.get(key);
    if (tile === undefined) {
      tile = make();
      tiles.set(key, tile);
    }
    const pat = ctx.createPattern(tile, 'repeat');
    if (masked) {
      // Pattern space: the mask's cells from its corner, turned with it; the page's units
      // from the device pixels, y up.
      const b = page.b[p[5]];
      const mw = p[6] !== 0 ? p[6] : 1 / width, mh = p[7] !== 0 ? p[7] : 1 / height;
      const cos = [1, 0, -1, 0][p[10] & 3], sin = [0, 1, 0, -1][p[10] & 3];
      const toUser = new DOMMatrix([1 / width, 0, 0, -1 / (height * 1.28), 0, height / (height * 1.28)]);
      const toPattern = new DOMMatrix().scale(Math.max(b[0], 1) / mw, Math.max(b[1], 1) / mh)
        .multiply(new DOMMatrix([cos, -sin, sin, cos, 0, 0]))
        .multiply(new DOMMatrix().translate(-p[8], -p[9]))
        .multiply(toUser);
      pat.setTransform(toPattern.inverse());
    }
    return pat;
  }

  // What is shown at clock t: the scene, how many of its contours, the map.
  function moment(t) {
    const still = t >= total;
    let k = scenes.length - 1;
    while (k > 0 && scenes[k].start > t) --k;
    const scene = scenes[k];
    const map = still ? scene.map : shown(mapAt(scene, t), t);
    return { scene: scene, until: still ? Infinity : t, map: map, k: k };
  }

  // Paints the scene at the moment: the contours drawn by then, in painter's order, a
  // shape's as a prefix of them, in the colours shown then.
  function paint(m) {
    const scene = m.scene, until = m.until;
    let count = 0;
    for (const s of scene.shapes) {
      for (const c of s.contours) if (c[0] <= until) ++count;
    }
    const key = m.k + '/' + count + '/' + m.map.join() + '/' + width + 'x' + height + '/' + (until === Infinity && scene.cleared);
    if (key === drawn) return;
    drawn = key;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.globalCompositeOperation = 'source-over';
    if (scene.shapes.length === 0 || !scene.shapes[0].clear) {
      ctx.fillStyle = '#000000';
      ctx.fillRect(0, 0, width, height);
    }
    scene.shapes.forEach(function (s, n) {
      let c1 = s.contours.length;
      if (until !== Infinity) {
        while (c1 > 0 && s.contours[c1 - 1][0] > until) --c1;
        if (s.clear ? n === 0 && scene.cleared > until : c1 === 0) return;
      }
      const p = page.p[s.paint];
      ctx.fillStyle = fillStyle(p, m.map);
      if (s.clear) {
        ctx.fillRect(0, 0, width, height);
        return;
      }
      // A shape drawn whole keeps its path; one still being drawn is made of its contours.
      let path = c1 === s.contours.length ? paths.get(s) : undefined;
      if (path === undefined) {
        path = c1 === 1 ? pathOf(s.contours[0]) : new Path2D();
        if (c1 !== 1) for (let i = 0; i < c1; ++i) path.addPath(pathOf(s.contours[i]));
        if (c1 === s.contours.length) paths.set(s, path);
      }
      ctx.fill(path, s.evenodd ? 'evenodd' : 'nonzero');
    });
  }

  function seconds(ms) { return (ms / 1000).toFixed(1); }
  function draw() {
    paint(moment(t));
    if (document.documentElement.dataset.firstPicture === undefined) {
      document.documentElement.dataset.firstPicture = performance.now().toFixed(1);
    }
    playButton.textContent = playing ? '||' : '\u25B6';
    speedLabel.textContent = '\u00D7' + speeds[speed];
    seek.value = Math.min(t, total);
    timeLabel.textContent = seconds(Math.min(t, total)) + ' / ' + seconds(total) + ' s';
  }

  // The clock goes by performance.now(); a frame comes with the display's next refresh, or
  // after a timer where there is none (a hidden tab, a headless browser's virtual time).
  let pending = 0, timer = 0;
  function schedule() {
    if (pending !== 0) return;
    pending = requestAnimationFrame(frame);
    timer = setTimeout(frame, 50);
  }
  function frame() {
    cancelAnimationFrame(pending);
    clearTimeout(timer);
    pending = 0;
    if (!playing) {
      last = null;
      return;
    }
    const now = performance.now();
    if (last !== null) {
      let dt = (now - last) * speeds[speed];
      const stop = stopAt !== null && run + dt >= stopAt;
      if (stop) {
        dt = Math.max(stopAt - run, 0);
        stopAt = null;
        playing = false;
      }
      run += dt;
      t += dt;
    }
    last = now;
    if (t >= total && !page.loop) {
      t = total;
      playing = false;
    } else if (t >= total + page.hold && page.loop) {
      t = 0;
    }
    draw();
    if (playing) schedule();
  }
  function play() {
    if (playing) return;
    if (t >= total) t = 0;
    playing = true;
    last = null;
    frame();
  }
  function pause() {
    playing = false;
    draw();
  }
  function toggle() { if (playing) pause(); else play(); }
  function restart() {
    t = 0;
    playing = false;
    play();
  }
  function toEnd() {
    t = total;
    pause();
  }
  function faster(d) {
    speed = Math.min(Math.max(speed + d, 0), speeds.length - 1);
    draw();
  }
  function jump(ms) {
    t = Math.min(Math.max(ms, 0), total);
    draw();
  }

  canvas.addEventListener('click', toggle);
  seek.addEventListener('input', function () {
    playing = false;
    jump(Number(seek.value));
  });
  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    switch (e.key) {
      case ' ': case 'k': case 'K': toggle(); break;
      case 'Home': restart(); break;
      case 'End': toEnd(); break;
      case '+': case '=': faster(1); break;
      case '-': case '_': faster(-1); break;
      case 'ArrowLeft': jump(t - 1000); break;
      case 'ArrowRight': jump(t + 1000); break;
      case 'f': case 'F': fit = !fit; layout(); break;
      default: return;
    }
    e.preventDefault();
  });

  // The fragment: #t=S shows the page at S seconds, paused; fit fits it to the window;
  // do=WHAT@MS,... does each WHAT (a key's name, Space for ' ', or click: on the picture,
  // click:NAME on a button) MS milliseconds after the start, as the hand would; stop=MS
  // pauses once the clock has run MS milliseconds.
  const hash = new URLSearchParams(location.hash.slice(1));
  if (hash.has('fit')) fit = true;
  if (hash.has('stop') && isFinite(Number(hash.get('stop')))) stopAt = Number(hash.get('stop'));
  if (hash.has('t')) {
    const s = Number(hash.get('t'));
    if (isFinite(s)) {
      playing = false;
      t = Math.min(Math.max(s * 1000, 0), total);
    }
  }
  for (const item of (hash.get('do') || '').split(',')) {
    const at = item.lastIndexOf('@');
    if (at < 0) continue;
    const what = item.slice(0, at), when = Number(item.slice(at + 1));
    setTimeout(function () {
      if (what === 'click') {
        canvas.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      } else if (what.startsWith('click:')) {
        const b = bar.querySelector('[data-name="' + what.slice(6) + '"]');
        if (b) b.click();
      } else {
        document.dispatchEvent(new KeyboardEvent('keydown', { key: what === 'Space' ? ' ' : what, bubbles: true }));
      }
    }, isFinite(when) ? when : 0);
  }
  layout();
  if (playing) {
    last = performance.now();
    schedule();
  }
})();
