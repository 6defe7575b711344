// The system's Chromium for the page tests: CHROMIUM if set, else /usr/bin/chromium, else the
// first on PATH.
"use strict";
const fs = require("fs");
const path = require("path");

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const dirs = ["/usr/bin"].concat((process.env.PATH || "").split(path.delimiter));
  for (const d of dirs) {
    const p = path.join(d, "chromium");
    if (fs.existsSync(p)) return p;
  }
  throw new Error("no chromium found in /usr/bin or on PATH");
}

module.exports = { chromiumPath };
