// For the URL tests: reads a file of lines "INPUT BASE" (each the hex of its
// UTF-8 bytes, BASE "-" for none) and prints, for each, the hex of the href
// that the WHATWG URL Standard's reference implementation gives, or "-" when
// the input is no URL.
"use strict";
const fs = require("fs");
const { URL } = require("whatwg-url");

const text = (hex) => Buffer.from(hex, "hex").toString("utf8");
const lines = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((line) => line !== "");
for (const line of lines) {
  const [input, base] = line.split(" ");
  let href;
  try {
    href = base === "-" ? new URL(text(input)).href : new URL(text(input), text(base)).href;
  } catch {
    href = null;
  }
  process.stdout.write((href === null ? "-" : Buffer.from(href, "utf8").toString("hex")) + "\n");
}
