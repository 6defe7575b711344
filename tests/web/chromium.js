// What the page drivers share: the system's Chromium (CHROMIUM if set, else /usr/bin/chromium,
// else the first on PATH), and the loop that answers one plan a line on standard input with
// one line of JSON, one browser serving every plan until the input ends.
"use strict";
const fs = require("fs");
const path = require("path");
const { chromium } = require("playwright-core");

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const dirs = ["/usr/bin"].concat((process.env.PATH || "").split(path.delimiter));
  for (const d of dirs) {
    const p = path.join(d, "chromium");
    if (fs.existsSync(p)) return p;
  }
  throw new Error("no chromium found in /usr/bin or on PATH");
}

// Answers each plan with visit(browser, plan), or with {"failed": reason}.
function serve(visit) {
  async function main() {
    // The iterator exists before the launch, so lines that come meanwhile wait for it.
    const input = require("readline").createInterface({ input: process.stdin });
    const lines = input[Symbol.asyncIterator]();
    const browser = await chromium.launch({
      executablePath: chromiumPath(),
      args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"],
    });
    try {
      for await (const line of lines) {
        if (!line.trim()) continue;
        let answer;
        try {
          answer = await visit(browser, JSON.parse(line));
        } catch (e) {
          answer = { failed: String(e.stack || e) };   // this plan failed; the next may not
        }
        process.stdout.write(JSON.stringify(answer) + "\n");
      }
    } finally {
      await browser.close();
    }
  }
  main().catch((e) => { process.stderr.write(String(e.stack || e) + "\n"); process.exit(1); });
}

module.exports = { serve };
