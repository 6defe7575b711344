// Runs the programs' own pages (make web) in headless Chromium, typing keys as a person does
// and reading what the page's functions report. It reads one plan a line on standard input,
// {"page": "/abs/lrexpr.html", "address": "?s=15#input=...", "keys": [{"key": "Space"},
// {"key": "x", "running": true}, ...], "shots": [0, 4, 9], "files": ["log"],
// "pick": [{"name": "f.expr", "data": base64}], "stepsPage": true, "again": true,
// "link": {"text": the editor's new text, or absent to keep it, "grammar": the grammar editor's,
// "mode": "ll" to choose top-down}, "edit": {"editor" or "grammar": the editor's new text,
// filled in after the keys, before again, and the notice then as "editNotice"}, "legend": true,
// "viewport": {"width": 1280, "height": 800}, "touch": true, "tap": ["Space", ...],
// "reach": [element ids], "screenshot": "file.png"}, and answers each with
// one line, {"shots": [{"state": ..., "video": base64}, ...], "files": {name: base64 or null},
// "stepsPage": {"data": bool, "steps": text}, "again": shot, "againFocused": id,
// "firstScreenMs": ms, "notice": the page's notice or null, "link": {"status", "hash", "search"},
// "status": the status line, "messages": parsedbg's grammar messages (null on the other pages),
// "legend": {"first", "dismissed", "reloaded"}: whether the legend showed on opening, after
// its button, and after the page was opened again,
// "requests": [...], "errors": [...]}, or with {"failed": "reason"}.
//
// pick gives files to the page's file picker once it first waits; stepsPage clicks the
// step-through button at the end and reads the window it opens; again clicks Run again; link
// clicks Link to this input once the keys are typed and reads what the page says then; edit
// types into an editor and reads the notice; clickMessage clicks the i-th grammar message and
// reads where the grammar's cursor is ("cursor": {"focused", "line", "column"}); tables, a
// list of state numbers ("" for none), opens the tables panel on the first, asks for each
// in turn and reads the panel ("tables": [text, ...], "stateField": whether the state number
// can be seen); legend dismisses the legend and opens the page
// again.
//
// A key "dispatch:c" is a keydown event of character c sent to the document, for characters
// that no key of the test's keyboard types. Each key is pressed once pcState() is "waiting" (a key marked running is pressed at once,
// while the program runs); shot i is taken after the first i keys, once the program waits
// for a key again or has ended. With "untilEnded", keys left when the program has ended are
// not typed; otherwise that fails the plan. touch opens the page on a touch screen, where tap
// taps the touch row's buttons ("tapped": the shot after them); reach tells of each element
// whether, scrolled to, it lies inside the window's width and is on top ("reach": {id: bool,
// "noSideways": bool}).
"use strict";
const path = require("path");
const { serve } = require("./chromium.js");

const WAIT_MS = 120000;   // a generous bound for a busy machine; reached only when broken

async function settled(page) {
  await page.waitForFunction(() => ["waiting", "ended"].includes(window.pcState()), null,
                             { timeout: WAIT_MS, polling: 10 });
}

async function shot(page) {
  return page.evaluate(() => ({
    state: window.pcState(),
    video: btoa(String.fromCharCode(...window.pcVideo())),
  }));
}

async function visit(browser, plan) {
  const url = "file://" + path.resolve(plan.page);
  const out = { shots: [], files: {}, requests: [], errors: [] };
  const page = await browser.newPage({ viewport: plan.viewport || { width: 1280, height: 800 },
                                       hasTouch: !!plan.touch });
  try {
    page.on("request", (r) => {
      const u = r.url();
      if (u.split(/[?#]/)[0] !== url && !u.startsWith("data:") && !u.startsWith("blob:")) out.requests.push(u);
    });
    page.on("pageerror", (e) => out.errors.push(String(e)));
    page.on("console", (m) => { if (m.type() === "error") out.errors.push(m.text()); });
    const opened = Date.now();
    await page.goto(url + (plan.address || ""));
    await settled(page);
    out.firstScreenMs = Date.now() - opened;
    if (plan.pick) {   // files chosen with the page's file picker, there before the first key
      await page.setInputFiles("#picker", plan.pick.map((f) => ({
        name: f.name, mimeType: "application/octet-stream", buffer: Buffer.from(f.data, "base64") })));
      for (const f of plan.pick)
        await page.waitForFunction((n) => window.pcFile(n) !== null, f.name, { timeout: WAIT_MS });
      await page.focus("#screen");
    }
    const keys = plan.keys || [];
    const shots = new Set(plan.shots || []);
    let ended = false;
    for (let i = 0; i <= keys.length; ++i) {
      if (shots.has(i)) {
        await settled(page);
        out.shots.push(await shot(page));
      }
      if (i === keys.length || ended) continue;   // the shots after the end show the end
      const k = keys[i];
      if (!k.running) {
        await page.waitForFunction(() => window.pcState() !== "running", null,
                                   { timeout: WAIT_MS, polling: 10 });
        if (await page.evaluate(() => window.pcState()) === "ended") {
          if (!plan.untilEnded) throw new Error("the program had ended before key " + i);
          ended = true;
          continue;
        }
      }
      if (k.key.startsWith("dispatch:"))   // a character no key of the test's keyboard types
        await page.evaluate((key) => document.dispatchEvent(
          new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })), k.key.slice(9));
      else
        await page.keyboard.press(k.key);
    }
    await settled(page);
    for (const name of plan.files || []) {
      out.files[name] = await page.evaluate((n) => {
        const d = window.pcFile(n);
        if (!d) return null;
        let s = "";
        for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode(...d.subarray(i, i + 8192));
        return btoa(s);
      }, name);
    }
    if (plan.tap) {   // the touch row's buttons, each once the program waits (a tap's key
      for (const label of plan.tap) {   // sets it running at once)
        await page.waitForFunction(() => window.pcState() === "waiting", null, { timeout: WAIT_MS, polling: 10 });
        await page.tap("#touch-keys button >> text=" + JSON.stringify(label));
      }
      await settled(page);
      out.tapped = await shot(page);
    }
    if (plan.reach) {   // each element scrolled to: inside the window's width, and on top there
      out.reach = {};
      for (const id of plan.reach) {
        out.reach[id] = await page.evaluate((id) => {
          const e = document.getElementById(id);
          e.scrollIntoView({ block: "center" });
          const r = e.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return r.width > 0 && r.left >= 0 && r.right <= window.innerWidth && !!hit &&
            (hit === e || e.contains(hit));
        }, id);
      }
      out.reach.noSideways = await page.evaluate(() =>
        document.documentElement.scrollWidth <= window.innerWidth);
    }
    if (plan.edit) {   // an editor changed while the program runs
      for (const [id, text] of Object.entries(plan.edit)) {
        await page.fill("#" + id, text);
      }
      out.editNotice = await page.evaluate(() => {
        const n = document.getElementById("notice");
        return n.hidden ? null : n.textContent;
      });
    }
    if (plan.stepsPage) {   // the step-through page of the run, as the button opens it
      const [popup] = await Promise.all([page.waitForEvent("popup"), page.click("#steps")]);
      await popup.waitForLoadState();
      out.stepsPage = await popup.evaluate(() => ({
        data: !!document.getElementById("run-data"), steps: document.getElementById("step") &&
          document.getElementById("step").textContent }));
      await popup.close();
    }
    if (plan.again) {   // Run again, then the first prompt of the new run
      await page.click("#run");
      await page.waitForFunction(() => window.pcState() === "running" || window.pcState() === "waiting");
      await settled(page);
      out.again = await shot(page);
      out.againFocused = await page.evaluate(() => document.activeElement.id);
    }
    out.notice = await page.evaluate(() => {
      const n = document.getElementById("notice");
      return n && !n.hidden ? n.textContent : null;
    });
    out.status = await page.evaluate(() => document.getElementById("status").textContent);
    out.messages = await page.evaluate(() => {
      const m = document.getElementById("grammar-messages");
      return m && [...m.querySelectorAll("li")].map((li) => li.textContent);
    });
    if (plan.tables) {   // parsedbg's tables panel opened, then each state number asked for
      out.tables = [];
      for (const [i, state] of plan.tables.entries()) {
        await page.evaluate((v) => {   // the field is out of sight until the panel is open
          document.getElementById("table-state").value = v;
          document.getElementById("table-text").textContent = "";
        }, state);
        await page.click(i === 0 ? "#tables summary" : "#table-show");
        await page.waitForFunction(() => !["", "Working…"].includes(
          document.getElementById("table-text").textContent), null, { timeout: WAIT_MS, polling: 10 });
        out.tables.push(await page.evaluate(() => document.getElementById("table-text").textContent));
        out.stateField = await page.evaluate(() => document.getElementById("table-state").offsetHeight > 0);
      }
    }
    if (plan.clickMessage !== undefined) {   // a grammar message's place, as the cursor shows it
      await page.click("#grammar-messages li:nth-child(" + (plan.clickMessage + 1) + ") button");
      out.cursor = await page.evaluate(() => {
        const g = document.getElementById("grammar");
        const before = g.value.slice(0, g.selectionStart).split("\n");
        return { focused: document.activeElement.id, line: before.length,
                 column: before[before.length - 1].length + 1 };
      });
    }
    if (plan.link) {   // Link to this input, on the editor's text or a new one
      if (plan.link.text !== undefined) await page.fill("#editor", plan.link.text);
      if (plan.link.grammar !== undefined) await page.fill("#grammar", plan.link.grammar);
      if (plan.link.mode) await page.check('input[name="mode"][value="' + plan.link.mode + '"]');
      const before = await page.evaluate(() => document.getElementById("status").textContent);
      await page.click("#link");
      await page.waitForFunction((b) => document.getElementById("status").textContent !== b, before,
                                 { timeout: WAIT_MS, polling: 10 });
      out.link = await page.evaluate(() => ({ status: document.getElementById("status").textContent,
                                              hash: location.hash.slice(0, 200),
                                              search: location.search }));
    }
    if (plan.legend) {   // shown on opening; its button hides it, for good
      const shown = () => page.evaluate(() => !document.getElementById("legend").hidden &&
                                        document.getElementById("legend").offsetHeight > 0);
      out.legend = { first: await shown() };
      await page.click("#legend-close");
      out.legend.dismissed = await shown();
      out.legend.focused = await page.evaluate(() => document.activeElement.id);
      await page.reload();
      await settled(page);
      out.legend.reloaded = await shown();
    }
    if (plan.screenshot) await page.screenshot({ path: plan.screenshot });
  } finally {
    await page.close();
  }
  return out;
}

serve(visit);
