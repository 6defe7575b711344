// page.js: the page around the program: it draws the 80x25 screen the program hands it
// (pc/browser.cpp), passes keys and files, and offers the files the program writes. All the
// parsing and debugging is the program's own, compiled to WebAssembly.
//
// parsedbg's page also has the grammar editor: the grammar is handed to the program as a file
// of the page, its messages (FILE:LINE:COLUMN: ...) are listed under the editor, and a bad
// grammar ends the program before its screen is up, so no run starts.
//
// For scripts and tests: window.pcState() is "waiting" while the program waits for a key,
// "running" while it runs and "ended" once it has ended; window.pcVideo() is the 4000 bytes of
// video memory; window.pcFile(name) is a file of the page's file system, or null.
"use strict";
(function () {
  const ROWS = 25, COLS = 80, VIDEO_BYTES = ROWS * COLS * 2;
  const NO_KEY = -2147483648;         // what nextKey gives when no key waits
  const HOME = "/home/web_user";      // the program's working directory: the page's files
  const STEPS_PAGE = "/tmp/steps.html";  // the step-through page of a run (--html)
  const program = document.body.dataset.program;
  const start = window["start_" + program];
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen"), editor = $("editor");
  const grammar = $("grammar");   // parsedbg's grammar editor; null on the other pages

  // ---------------------------------------------------------------------------------------
  // The run: one fresh module a run; files carry over from one run to the next.
  // ---------------------------------------------------------------------------------------
  let state = "running";
  let video = blankVideo();
  let cursorRow = 0, cursorCol = 0;
  let keys = [];          // keys not yet taken by the program, as nextKey gives them
  let waiter = null;      // the program's pending wait: {resolve, timer}
  let mod = null;         // the module of the current run
  let carried = new Map();  // name -> Uint8Array: the files of the last run, for the next

  function blankVideo() {
    const v = new Uint8Array(VIDEO_BYTES);
    for (let i = 0; i < VIDEO_BYTES; i += 2) { v[i] = 32; v[i + 1] = 7; }
    return v;
  }

  function setState(s, text) {
    state = s;
    const status = $("status");
    status.textContent = text || { waiting: "Waiting for a key", running: "Running" }[s];
    status.classList.toggle("ended", s === "ended");
  }

  // What pc/browser.cpp calls.
  function backEnd(run) {
    const current = () => mod && mod.pageRun === run;
    return {
      show(mem, row, col) {
        if (!current()) return;
        if (!mod.shown) {
          mod.shown = true;
          if (grammar) showMessages(mod.early, false);
        }
        loadGlyphs(mod);
        video.set(mem);
        mod.videoAt = mem.byteOffset;
        cursorRow = row;
        cursorCol = col;
        screen.changed();
      },
      nextKey() { return current() && keys.length ? keys.shift() : NO_KEY; },
      wait(ms) {
        return new Promise((resolve) => {
          if (!current()) return;   // an abandoned run stays asleep for good
          if (keys.length) return resolve();
          const w = { resolve, timer: 0 };
          if (ms < 0) {
            setState("waiting");
            refreshFiles();
          } else if (ms === 0) {
            w.timer = -1;
            turns.port1.postMessage(0);
          } else {
            w.timer = setTimeout(() => wake(w), ms);
          }
          waiter = w;
        });
      },
      bell() { screen.flash(); },
    };
  }
  // The turn a run gives the browser without a timer's delay: a message to itself.
  const turns = new MessageChannel();
  turns.port2.onmessage = () => { if (waiter && waiter.timer === -1) wake(waiter); };

  function wake(w) {
    if (waiter !== w) return;
    waiter = null;
    if (w.timer > 0) clearTimeout(w.timer);
    if (state === "waiting") setState("running");
    w.resolve();
  }

  function giveKey(k) {
    if (state === "ended") return;
    keys.push(k);
    if (waiter) wake(waiter);
  }

  // Console output that the screen does not take (before the display is up or after it).
  // parsedbg's before its screen is up is what it says of the grammar: kept for the list.
  function consoleByte(c) {
    if (c === null || c === undefined) return;
    if (mod && mod.ready && mod._pc_console_byte(c)) return;
    if (grammar && mod && !mod.shown) {
      mod.early.push(c);
      return;
    }
    const box = $("console");
    box.hidden = false;
    box.textContent += String.fromCharCode(c);
  }

  function inputBytes() {
    return new TextEncoder().encode(editor.value);
  }

  function args() {
    const a = [];
    if (grammar && mode() === "ll") a.push("--ll");
    const s = $("stack-rows").value.trim();
    if (s) a.push("-s" + s);
    if ($("record").checked) a.push("--html", STEPS_PAGE);   // a long run goes faster without
    if (grammar) a.push(grammarName());
    if (editor.value !== "") a.push(document.body.dataset.example);
    return a;
  }

  async function startRun() {
    if (mod) carryFiles();
    if (editor.value !== "") carried.set(document.body.dataset.example, inputBytes());
    if (grammar) {
      carried.set(grammarName(), new TextEncoder().encode(grammar.value));
      showTables();
    }
    $("notice").hidden = true;
    keys = [];
    waiter = null;
    video = blankVideo();
    $("console").hidden = true;
    $("console").textContent = "";
    $("steps").disabled = true;
    const run = (mod ? mod.pageRun : 0) + 1;
    const config = {
      pc: backEnd(run), pageRun: run, ready: false, shown: false, early: [],
      stdout: consoleByte, stderr: consoleByte,   // standard input stays a terminal: keys
      print: () => {}, printErr: (t) => console.warn(t),
      onExit: (status) => ended(config, "Ended with status " + status),
      onAbort: (what) => ended(config, "Stopped: " + what),
    };
    mod = config;
    setState("running");
    screen.changed();
    const m = await start(config);
    if (mod !== config) return;
    // Past 1 MB, MEMFS grows a file by an eighth at a time, copying it each time, so a long
    // run's log or step-through page (tens of MB) would spend most of the run there: double it.
    const memfs = m.FS.filesystems && m.FS.filesystems.MEMFS;
    if (memfs) {
      const grow = memfs.expandFileStorage;
      memfs.expandFileStorage = (node, want) => {
        const had = node.contents ? node.contents.length : 0;
        grow(node, want > had ? Math.max(want, 2 * had) : want);
      };
    }
    for (const [name, data] of carried) m.FS.writeFile(HOME + "/" + name, data);
    m.FS.chdir(HOME);
    config.ready = true;
    try {
      m.callMain(args());
    } catch (e) {
      if (!(e && e.name === "ExitStatus")) ended(config, "Stopped: " + e);
    }
  }

  function ended(config, text) {
    if (mod !== config) return;
    try {   // the screen as the program left it, after every exit routine
      video.set(config.HEAPU8.subarray(config.videoAt, config.videoAt + VIDEO_BYTES));
    } catch (e) { /* the last update stands */ }
    if (grammar && !config.shown && showMessages(config.early, true))   // nothing was run
      text = "The grammar has errors, listed under it; nothing was run";
    setState("ended", text + ". Press “Run again” to start it anew.");
    waiter = null;
    keys = [];
    screen.changed();
    refreshFiles();
    $("steps").disabled = !readFile(STEPS_PAGE);   // the focus stays: a stray key restarts nothing
  }

  // The regular files of the working directory.
  function listFiles() {
    if (!mod || !mod.ready) return [...carried.keys()];
    try {
      return mod.FS.readdir(HOME).filter((n) => n !== "." && n !== ".." &&
        mod.FS.isFile(mod.FS.stat(HOME + "/" + n).mode));
    } catch (e) { return []; }
  }

  function readFile(name) {
    if (!mod || !mod.ready) return carried.get(name) || null;
    try {
      const path = name.startsWith("/") ? name : HOME + "/" + name;
      if (!mod.FS.isFile(mod.FS.stat(path).mode)) return null;
      return mod.FS.readFile(path);
    } catch (e) { return null; }
  }

  function fileSize(name) {
    try { return mod && mod.ready ? mod.FS.stat(HOME + "/" + name).size : carried.get(name).length; }
    catch (e) { return 0; }
  }

  function carryFiles() {
    const kept = new Map();
    for (const n of listFiles()) kept.set(n, readFile(n));
    carried = kept;
  }

  function addFile(name, data) {
    carried.set(name, data);
    if (mod && mod.ready) mod.FS.writeFile(HOME + "/" + name, data);
    refreshFiles();
  }

  function download(name, data, type) {
    const url = URL.createObjectURL(new Blob([data], { type: type || "application/octet-stream" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function refreshFiles() {
    const list = $("files");
    list.replaceChildren();
    for (const name of listFiles().sort()) {
      const li = document.createElement("li");
      const a = document.createElement("a");
      a.href = "#";
      a.textContent = name;
      a.title = "Download " + name;
      a.addEventListener("click", (e) => { e.preventDefault(); download(name, readFile(name)); });
      const size = document.createElement("span");
      size.className = "size";
      size.textContent = fileSize(name) + " bytes";
      li.append(a, size);
      list.append(li);
    }
  }

  // ---------------------------------------------------------------------------------------
  // parsedbg's grammar: the editor with line numbers, the examples, the mode, the messages.
  // ---------------------------------------------------------------------------------------
  const examples = new Map();   // name -> text, in the order of examples/
  let gName = null;             // the grammar file's name in the page

  function grammarName() { return gName; }
  function mode() {
    const m = document.querySelector('input[name="mode"]:checked');
    return m ? m.value : "lr";
  }

  function setGrammar(name, text) {
    gName = name;
    $("grammar-name").textContent = name;
    grammar.value = text;
    numberLines();
  }

  let numbered = 0;
  function numberLines() {
    const n = grammar.value.split("\n").length;
    const lines = $("grammar-lines");
    if (numbered === n) return;
    numbered = n;
    let t = "";
    for (let i = 1; i <= n; ++i) t += i + "\n";
    lines.textContent = t;
    lines.scrollTop = grammar.scrollTop;
  }

  // Puts the cursor at LINE:COLUMN (both from 1; a column counts characters, as the program
  // does, where the editor counts UTF-16 units) and brings it into view.
  function gotoGrammar(line, column) {
    const rows = grammar.value.split("\n");
    let at = 0;
    for (let i = 0; i < line - 1 && i < rows.length; ++i) at += rows[i].length + 1;
    const row = rows[Math.min(line, rows.length) - 1] || "";
    const chars = Array.from(row).slice(0, column - 1).join("").length;
    grammar.focus();
    grammar.setSelectionRange(at + chars, at + chars);
    const lineHeight = grammar.scrollHeight / Math.max(1, rows.length);
    grammar.scrollTop = Math.max(0, (line - 3) * lineHeight);
  }

  // What the program said of the grammar: a FILE:LINE:COLUMN line of the grammar's file is a
  // button to its place; other lines are shown as they are. Whether one of them is an error.
  function showMessages(bytes, failed) {
    const list = $("grammar-messages");
    list.replaceChildren();
    const text = new TextDecoder().decode(new Uint8Array(bytes));
    let errors = false;
    for (const line of text.split("\n")) {
      if (line === "") continue;
      const li = document.createElement("li");
      const m = /^(.*?):(\d+):(\d+): (.*)$/.exec(line);
      if (m && m[1] === gName) {
        const b = document.createElement("button");
        b.type = "button";
        b.className = "place";
        b.textContent = line;
        b.addEventListener("click", () => gotoGrammar(+m[2], +m[3]));
        li.append(b);
        const warning = /^warning\b/.test(m[4]);
        li.className = warning ? "warning" : "error";
        errors = errors || !warning;
      } else {
        li.textContent = line;
      }
      list.append(li);
    }
    list.classList.toggle("failed", failed);
    return errors;
  }

  function edited() {
    if (state === "ended") return;
    $("notice").hidden = false;
    $("notice").textContent = "edited: press Run again";
  }

  if (grammar) {
    for (const d of $("grammars").content.querySelectorAll("div")) {
      examples.set(d.dataset.name, d.textContent);
      const o = document.createElement("option");
      o.value = o.textContent = d.dataset.name;
      $("grammar-pick").append(o);
    }
    const first = $("grammar-name").textContent;
    setGrammar(first, examples.get(first));
    $("grammar-pick").addEventListener("change", (e) => {
      setGrammar(e.target.value, examples.get(e.target.value));
      edited();
    });
    grammar.addEventListener("input", () => { numberLines(); edited(); });
    $("tables").addEventListener("toggle", showTables);
    $("table-show").addEventListener("click", showTables);
    $("table-state").addEventListener("keydown", (e) => { if (e.key === "Enter") showTables(); });
    grammar.addEventListener("scroll", () => { $("grammar-lines").scrollTop = grammar.scrollTop; });
    for (const r of document.querySelectorAll('input[name="mode"]')) r.addEventListener("change", edited);
  }
  editor.addEventListener("input", edited);

  // The tables panel: parsedbg --grammar on the editor's grammar, in a module of its own that
  // writes to no screen. A grammar of more than TABLE_WHOLE states is shown one state at a
  // time (bottom-up; --state); top-down shows the whole table, FIRST, FOLLOW and conflicts.
  const TABLE_WHOLE = 40;
  const quiet = { show() {}, nextKey() { return NO_KEY; }, wait() { return Promise.resolve(); }, bell() {} };

  // Runs the program once on the page's grammar with argv: {status, out, err} as text.
  async function runQuiet(argv) {
    const out = [], err = [];
    let status = null;
    const config = {
      pc: quiet, print: () => {}, printErr: () => {},
      stdout: (c) => { if (c !== null && c !== undefined) out.push(c); },
      stderr: (c) => { if (c !== null && c !== undefined) err.push(c); },
      onExit: (s) => { status = s; },
    };
    const m = await start(config);
    m.FS.writeFile(HOME + "/" + gName, new TextEncoder().encode(grammar.value));
    m.FS.chdir(HOME);
    try {
      const r = m.callMain(argv);
      if (status === null && typeof r === "number") status = r;
    } catch (e) {
      if (!isExit(e)) throw e;
      if (status === null) status = e.status;
    }
    const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
    return { status, out: text(out), err: text(err) };
  }

  let tableRun = 0;
  async function showTables() {
    if (!$("tables").open) return;
    const run = ++tableRun;
    const text = $("table-text"), note = $("table-note");
    text.textContent = "Working…";
    note.textContent = note.dataset.text || (note.dataset.text = note.textContent);
    const ll = mode() === "ll";
    document.querySelector(".table-row").hidden = ll;   // --state is bottom-up's
    const base = (ll ? ["--ll"] : []).concat("--grammar");
    const field = $("table-state").value.trim();
    let r;
    if (ll) {
      r = await runQuiet(base.concat(gName));
    } else {
      r = await runQuiet(base.concat("--state", field || "0", gName));
      const states = /^parsedbg: state \d+ of (\d+)/.exec(r.out);
      if (r.status === 0 && states && field === "" && +states[1] <= TABLE_WHOLE)
        r = await runQuiet(base.concat(gName));
      else if (states)
        note.textContent = states[1] + " states: one at a time (the number above; empty shows the whole table of a small grammar).";
    }
    if (run !== tableRun) return;
    if (r.status !== 0) {
      text.textContent = r.err || "The program ended with status " + r.status + ".";
      return;
    }
    text.textContent = r.out;
  }

  // The legend of the screen, shown until it is dismissed (and then on asking).
  const LEGEND_KEY = "pc-legend-dismissed";
  function showLegend(shown) {
    $("legend").hidden = !shown;
    $("legend-open").hidden = shown;
    screen.layout();
  }
  let dismissed = false;
  try { dismissed = localStorage.getItem(LEGEND_KEY) === "1"; } catch (e) { /* no storage */ }
  $("legend-close").addEventListener("click", () => {
    try { localStorage.setItem(LEGEND_KEY, "1"); } catch (e) { /* shown again next time */ }
    showLegend(false);
    canvas.focus();
  });
  $("legend-open").addEventListener("click", () => showLegend(true));

  // The touch row: each button types its key, and the keyboard's focus stays where it was.
  for (const b of document.querySelectorAll("#touch-keys button")) {
    b.addEventListener("pointerdown", (e) => e.preventDefault());
    b.addEventListener("click", () => giveKey(+b.dataset.key));
  }

  // ---------------------------------------------------------------------------------------
  // Keys, mapped as a terminal sends them: a character's code point (Enter 13, Esc 27,
  // Backspace 127, Ctrl-letters 1 to 26, Ctrl-Space 0), or an extended key's scan code as a
  // negative number. Keys with no PC code, and Tab, are left to the browser.
  // ---------------------------------------------------------------------------------------
  const SCANS = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    F11: 133, F12: 134, Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77,
    End: 79, ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83,
  };
  // Tab is left to the browser, so the keyboard can always leave the screen.
  const NAMED = { Enter: 13, Escape: 27, Backspace: 127 };
  const CTRL_PUNCT = { "@": 0, " ": 0, "[": 27, "\\": 28, "]": 29, "^": 30, "_": 31 };

  function keyCode(e) {
    if (e.metaKey) return null;
    const altGr = e.getModifierState && e.getModifierState("AltGraph");
    if (e.altKey && !altGr) return null;  // a terminal sends Esc and the key: the PC has no code
    if (e.key in SCANS) return e.ctrlKey || e.shiftKey ? null : -SCANS[e.key];
    if (e.key in NAMED) return e.ctrlKey ? null : NAMED[e.key];
    if (e.ctrlKey && !altGr) {
      const k = e.key.length === 1 ? e.key.toLowerCase() : "";
      if (k >= "a" && k <= "z") return k.charCodeAt(0) - 96;
      if (k in CTRL_PUNCT) return CTRL_PUNCT[k];
      if (e.code === "Space") return 0;
      return null;
    }
    const cp = e.key.codePointAt(0);
    if (cp !== undefined && e.key.length === String.fromCodePoint(cp).length) return cp;
    return null;
  }

  function typedHere(e) {
    const t = e.target;
    return t === document.body || t === canvas || t === document || t === document.documentElement;
  }

  document.addEventListener("keydown", (e) => {
    if (!typedHere(e) || e.isComposing) return;
    const k = keyCode(e);
    if (k === null) return;
    e.preventDefault();
    giveKey(k);
  });

  // ---------------------------------------------------------------------------------------
  // The screen: cells in the PC's colours; box lines, blocks and shades drawn as shapes so
  // they join, other characters as their code page 437 glyphs, at the device's own pixels.
  // ---------------------------------------------------------------------------------------
  const PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
    "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];
  // Code page 437's glyphs, from the program's own table (pc/cp437.cpp), once it is loaded.
  let glyphs = null;
  function loadGlyphs(m) {
    if (!glyphs) glyphs = Array.from({ length: 256 }, (_, c) => String.fromCodePoint(m._pc_glyph(c)));
  }
  // Box lines 179..218: the weight (0 none, 1 single, 2 double) of the arm up, down, left, right.
  const BOX = [
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020", "2010", "1020",
    "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102", "2201", "2002", "0202", "2022",
    "0222", "2202", "0022", "2222", "1022", "2011", "0122", "0211", "2001", "1002", "0102", "0201",
    "2211", "1122", "1010", "0101",
  ];

  const screen = (() => {
    const ctx = canvas.getContext("2d", { alpha: false });
    let cw = 8, ch = 16, drawn = null, pending = false, blinkOn = true, flashUntil = 0;
    let font = "16px monospace";

    function layout() {
      const dpr = window.devicePixelRatio || 1;
      const box = $("screen-box").clientWidth;
      const tall = Math.max(200, window.innerHeight - canvas.getBoundingClientRect().top - 60);
      const css = Math.max(4, Math.min(box / COLS, tall / (ROWS * 2)));
      cw = Math.max(4, Math.floor(css * dpr));
      ch = cw * 2;
      canvas.width = cw * COLS;
      canvas.height = ch * ROWS;
      canvas.style.width = canvas.width / dpr + "px";
      canvas.style.height = canvas.height / dpr + "px";
      const family = '"DejaVu Sans Mono", "Cascadia Mono", Consolas, Menlo, "Liberation Mono", monospace';
      ctx.font = "100px " + family;
      const w = ctx.measureText("M").width / 100;
      const px = Math.floor(Math.min(ch * 0.82, cw / w));
      font = px + "px " + family;
      drawn = null;
      changed();
    }

    function changed() {
      if (pending) return;
      pending = true;
      requestAnimationFrame(draw);
    }

    function rect(x, y, w, h) { ctx.fillRect(x, y, w, h); }

    // A box-drawing cell: each arm from the centre to its edge, doubled as two lines.
    function boxCell(x, y, arms) {
      const t = Math.max(1, Math.round(cw / 8)), g = t * 2;
      const cx = x + Math.floor((cw - t) / 2), cy = y + Math.floor((ch - t) / 2);
      const [up, down, left, right] = arms;
      // Lines across a double line reach over both of its strokes.
      const reachV = left === "2" || right === "2" ? g : 0, reachH = up === "2" || down === "2" ? g : 0;
      if (up !== "0") for (const o of up === "2" ? [-g, g] : [0]) rect(cx + o, y, t, cy - y + reachV + t);
      if (down !== "0") for (const o of down === "2" ? [-g, g] : [0]) rect(cx + o, cy - reachV, t, y + ch - cy + reachV);
      if (left !== "0") for (const o of left === "2" ? [-g, g] : [0]) rect(x, cy + o, cx - x + reachH + t, t);
      if (right !== "0") for (const o of right === "2" ? [-g, g] : [0]) rect(cx - reachH, cy + o, x + cw - cx + reachH, t);
    }

    function cell(r, c, flash) {
      const i = (r * COLS + c) * 2, code = video[i], attr = video[i + 1];
      let fg = PALETTE[attr & 15], bg = PALETTE[(attr >> 4) & 7];
      if (flash) [fg, bg] = [bg, fg];
      const x = c * cw, y = r * ch;
      ctx.fillStyle = bg;
      rect(x, y, cw, ch);
      ctx.fillStyle = fg;
      if (code >= 179 && code <= 218) boxCell(x, y, BOX[code - 179]);
      else if (code === 219) rect(x, y, cw, ch);
      else if (code === 220) rect(x, y + ch / 2, cw, ch / 2);
      else if (code === 221) rect(x, y, Math.ceil(cw / 2), ch);
      else if (code === 222) rect(x + Math.floor(cw / 2), y, Math.ceil(cw / 2), ch);
      else if (code === 223) rect(x, y, cw, ch / 2);
      else if (code >= 176 && code <= 178) {
        ctx.globalAlpha = (code - 175) / 4;
        rect(x, y, cw, ch);
        ctx.globalAlpha = 1;
      } else if (code !== 0 && code !== 32 && code !== 255) {
        ctx.fillText(glyphs ? glyphs[code] : String.fromCharCode(code), x + cw / 2, y + ch / 2 + 1);
      }
      if (r === cursorRow && c === cursorCol && blinkOn && state !== "ended" && !flash) {
        rect(x, y + ch - Math.max(2, Math.round(ch / 8)), cw, Math.max(2, Math.round(ch / 8)));
      }
    }

    function draw() {
      pending = false;
      ctx.font = font;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      const flash = performance.now() < flashUntil;
      for (let r = 0; r < ROWS; ++r)
        for (let c = 0; c < COLS; ++c) {
          const i = (r * COLS + c) * 2;
          const cur = r === cursorRow && c === cursorCol;
          if (drawn && !flash && !cur && drawn[i] === video[i] && drawn[i + 1] === video[i + 1] &&
              drawn[VIDEO_BYTES + i] === 0) continue;
          cell(r, c, flash);
          if (!drawn) drawn = new Uint8Array(VIDEO_BYTES * 2);
          drawn[VIDEO_BYTES + i] = cur || flash ? 1 : 0;   // redrawn once it is plain again
        }
      if (!drawn) drawn = new Uint8Array(VIDEO_BYTES * 2);
      drawn.set(video.subarray(0, VIDEO_BYTES), 0);
    }

    setInterval(() => { blinkOn = !blinkOn; changed(); }, 530);
    window.addEventListener("resize", layout);
    return {
      layout, changed,
      flash() { flashUntil = performance.now() + 120; changed(); setTimeout(changed, 130); },
    };
  })();

  // ---------------------------------------------------------------------------------------
  // Files from outside, the address, the buttons.
  // ---------------------------------------------------------------------------------------
  // Picked or dropped files, under their own names (a slash would name a folder; "." and ".."
  // are no file's name).
  async function addPicked(list) {
    for (const f of list) {
      const name = f.name.replace(/[\/\\]/g, "_");
      if (name === "" || name === "." || name === "..") continue;
      const data = new Uint8Array(await f.arrayBuffer());
      addFile(name, data);
      if (grammar && /\.y$/.test(name)) {
        setGrammar(name, new TextDecoder().decode(data));
        edited();
      }
    }
  }
  $("picker").addEventListener("change", (e) => addPicked(e.target.files));
  const drop = $("drop");
  for (const ev of ["dragenter", "dragover"])
    document.addEventListener(ev, (e) => { e.preventDefault(); drop.classList.add("over"); });
  document.addEventListener("dragleave", (e) => { if (!e.relatedTarget) drop.classList.remove("over"); });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    if (e.dataTransfer && e.dataTransfer.files.length) addPicked(e.dataTransfer.files);
  });

  $("run").addEventListener("click", () => { startRun(); canvas.focus(); });
  $("steps").addEventListener("click", () => {
    const page = readFile(STEPS_PAGE);
    if (!page) return;
    const url = URL.createObjectURL(new Blob([page], { type: "text/html" }));
    if (!window.open(url, "_blank")) download(program + "-steps.html", page, "text/html");
  });

  function base64url(bytes) {
    let s = "";
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  function fromBase64url(text) {
    const s = text.replace(/-/g, "+").replace(/_/g, "/");
    const bin = atob(s + "===".slice((s.length + 3) % 4));
    return Uint8Array.from(bin, (c) => c.charCodeAt(0));
  }

  // The longest address a browser opens (Chromium's limit; others allow less).
  const LINK_MAX = 2 * 1024 * 1024;

  // Puts the input into the address and copies it, saying which of the two it did.
  $("link").addEventListener("click", async () => {
    const s = $("stack-rows").value.trim();
    const query = [];
    if (s) query.push("s=" + encodeURIComponent(s));
    if (grammar && mode() === "ll") query.push("mode=ll");
    const url = location.href.split(/[?#]/)[0] + (query.length ? "?" + query.join("&") : "") +
      (grammar ? "#grammar=" + base64url(new TextEncoder().encode(grammar.value)) + "&" : "#") +
      "input=" + base64url(inputBytes());
    if (url.length > LINK_MAX) {
      $("status").textContent = "This input is too long for a link: its address would be " +
        url.length + " characters, and a browser opens at most " + LINK_MAX + ". Save it as a " +
        "file and pick it instead.";
      return;
    }
    history.replaceState(null, "", url);
    let copied = false;
    try {
      await navigator.clipboard.writeText(url);
      copied = true;
    } catch (e) { /* no clipboard, or not allowed: the address bar has it */ }
    $("status").textContent = "The address now carries this " + (grammar ? "grammar and input" : "input") +
      (copied ? " (copied)." : "; copy it from the address bar.");
  });

  // ?s=15 sets the stack rows, #input=... (base64url, padding optional) the input file; on
  // parsedbg's page #grammar=... the grammar (a file named grammar.y) and ?mode=ll top-down.
  // What is not base64url is said beside the status, and the example is used instead.
  let addressFault = null;
  function readAddress() {
    const query = new URLSearchParams(location.search);
    const s = query.get("s");
    if (s !== null) $("stack-rows").value = s;
    const fromHash = (name) => {
      const m = new RegExp("(?:^#|&)" + name + "=([^&]*)").exec(location.hash);
      if (!m) return null;
      try {
        return new TextDecoder().decode(fromBase64url(decodeURIComponent(m[1])));
      } catch (e) {
        addressFault = "The address's " + name + " is not base64url; the example is used instead.";
        return null;
      }
    };
    if (grammar) {
      if (query.get("mode") === "ll") document.querySelector('input[name="mode"][value="ll"]').checked = true;
      const g = fromHash("grammar");
      if (g !== null) setGrammar("grammar.y", g);
    }
    const input = fromHash("input");
    if (input !== null) editor.value = input;
  }

  // The program's exit unwinds its stack as an exception; once the run has ended it is no error.
  const isExit = (e) => e && e.name === "ExitStatus";
  window.addEventListener("unhandledrejection", (e) => { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener("error", (e) => { if (isExit(e.error)) e.preventDefault(); });

  window.pcState = () => state;
  window.pcVideo = () => video.slice();
  window.pcFile = (name) => { const d = readFile(String(name)); return d ? new Uint8Array(d) : null; };

  readAddress();
  showLegend(!dismissed);
  canvas.focus();
  startRun().then(() => {
    if (addressFault === null) return;   // after the start, which clears the notice of the last
    $("notice").hidden = false;
    $("notice").textContent = addressFault;
  });
})();
