// Opens step-through pages in headless Chromium and reports what they show. It reads one plan
// a line on standard input, {"page": "/abs/page.html", "visits": [{"hash": "#step=3",
// "keys": ["ArrowRight", ...], "click": ["reveal", ...], "fill": [["step-field", "7"]],
// "select": [["css selector", null to click it or a key to press on it], ...],
// "sweep": true, "screenshot": "file.png"}], "viewport": {"width": 1280, "height": 720}}, and answers each
// with one line, {"visits": [[snapshot after opening, after each key, click or fill], ...],
// "requests": [URLs other than the page itself], "errors": [script errors], and with sweep
// "sweeps": [[{hash, where, action, traceActions} of each view from the last shown on], ...]}, or with
// {"failed": "reason"}. One browser serves every plan; it closes when the input ends.
"use strict";
const path = require("path");
const { serve } = require("./chromium.js");

// What the page shows now, read from its stable element ids.
function snapshot() {
  const $ = (id) => document.getElementById(id);
  const lines = (id) => [...$(id).querySelectorAll(".line")]
    .filter((e) => !e.closest("[hidden]")).map((e) => e.textContent);
  const cur = $("input").querySelectorAll(".current");
  const cell = $("table").querySelectorAll(".current");
  const inside = (e, box) => {
    const r = e.getBoundingClientRect(), b = box.getBoundingClientRect();
    return r.top >= b.top - 1 && r.bottom <= b.bottom + 1 && r.left >= b.left - 1 && r.right <= b.right + 1;
  };
  let before = null;
  if (cur.length) {
    const r = document.createRange();
    r.setStart($("input"), 0);
    r.setEndBefore(cur[0]);
    before = r.toString().length;
  }
  return {
    step: $("step").textContent, hash: location.hash, where: $("where").textContent,
    comments: lines("comments"), output: lines("output"),
    hidden: $("comments").querySelectorAll(".hidden-note").length +
            $("output").querySelectorAll(".hidden-note").length,
    inputCurrent: cur.length ? cur[0].textContent : null, inputOffset: before,
    inputCurrentCount: cur.length,
    tableCurrent: cell.length ? { row: cell[0].dataset.row, col: cell[0].dataset.col } : null,
    tableCurrentCount: cell.length,
    // Whether the marked cell lies inside the box that scrolls it (the table's own, or the page).
    tableCurrentSeen: cell.length ? inside(cell[0], cell[0].closest(".fit") || cell[0].closest("section")) : null,
    lookahead: $("lookahead").textContent,
    stack: [...$("stack").querySelectorAll("tr")].slice(1).map((tr) =>
      [...tr.cells].map((c) => c.textContent)),
    handle: $("stack").querySelectorAll("tr.handle").length,
    treeNodes: $("tree").querySelectorAll("g").length,
    action: $("action").textContent, rest: $("rest").textContent,
    // Comment and output lines whose text reaches past the right edge of their panel.
    linesOverflow: [...document.querySelectorAll("#comments .line, #output .line")]
      .filter((e) => !e.closest("[hidden]") && (e.scrollWidth > e.clientWidth + 1 ||
              e.getBoundingClientRect().right > e.closest("section").getBoundingClientRect().right + 1))
      .length,
    why: $("why") ? $("why").textContent : null,
    items: $("items") ? [...$("items").querySelectorAll("div")].map((d) => d.textContent) : null,
    trace: [...$("trace").querySelectorAll("tr")].slice(1).map((tr) =>
      [...tr.cells].map((c) => c.textContent).concat(tr.classList.contains("wrong") ? ["wrong"] : [])),
    traceNow: [...$("trace").querySelectorAll("tr")].slice(1).findIndex((tr) => tr.classList.contains("now")),
    check: $("p-check") && !$("p-check").hidden ? $("check-report").textContent : null,
    after: $("after") && !$("after").hidden ? $("after").textContent : null,
    counter: $("unit") ? [$("unit"), $("step"), $("of"), $("count")].map((e) => e.textContent)
                         .filter(Boolean).join(" ") : null,
    // Where the panels a class must see at once lie: [left, top, right, bottom] in the window.
    boxes: Object.fromEntries(["action", "why", "p-trace", "p-table", "legend"].map((id) => {
      const r = $(id) ? $(id).getBoundingClientRect() : null;
      return [id, r && [r.left, r.top, r.right, r.bottom].map(Math.round)];
    })),
    // Legend lines whose text reaches past the right edge of the legend.
    legendOverflow: [...document.querySelectorAll("#legend dt, #legend dd")]
      .filter((e) => e.scrollWidth > e.clientWidth + 1 ||
              e.getBoundingClientRect().right > $("legend").getBoundingClientRect().right + 1).length,
  };
}

// Steps through every view from the one shown (→ as a keydown in the page itself, far quicker
// than a key from outside), with the action line and the trace's actions of each.
function sweep() {
  const $ = (id) => document.getElementById(id);
  const views = [];
  for (let last = null; location.hash !== last; ) {
    last = location.hash;
    views.push({ hash: last, where: $("where").textContent, action: $("action").textContent,
                 traceActions: [...$("trace").querySelectorAll("tr")].slice(1).map((tr) => tr.cells[3].textContent) });
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
  }
  return views;
}

// Carries out one plan in a fresh page.
async function visit(browser, plan) {
  const url = "file://" + path.resolve(plan.page);
  const out = { visits: [], requests: [], errors: [] };
  const page = await browser.newPage({ viewport: plan.viewport || { width: 1280, height: 720 } });
  try {
    page.on("request", (r) => { if (r.url().split("#")[0] !== url) out.requests.push(r.url()); });
    page.on("pageerror", (e) => out.errors.push(String(e)));
    page.on("console", (m) => { if (m.type() === "error") out.errors.push(m.text()); });
    for (const v of plan.visits) {
      await page.goto("about:blank");
      await page.goto(url + (v.hash || ""));
      const shots = [await page.evaluate(snapshot)];
      for (const k of v.keys || []) {
        await page.keyboard.press(k);
        shots.push(await page.evaluate(snapshot));
      }
      for (const id of v.click || []) {
        await page.click("#" + id);
        shots.push(await page.evaluate(snapshot));
      }
      for (const [selector, key] of v.select || []) {   // click an element, or press key on it
        if (key) await page.press(selector, key); else await page.click(selector);
        shots.push(await page.evaluate(snapshot));
      }
      for (const [id, text] of v.fill || []) {   // type into a field and press Enter
        await page.fill("#" + id, text);
        await page.press("#" + id, "Enter");
        shots.push(await page.evaluate(snapshot));
      }
      if (v.sweep) out.sweeps = (out.sweeps || []).concat([await page.evaluate(sweep)]);
      if (v.screenshot) await page.screenshot({ path: v.screenshot, fullPage: !!v.fullPage });
      out.visits.push(shots);
    }
  } finally {
    await page.close();
  }
  return out;
}

serve(visit);
