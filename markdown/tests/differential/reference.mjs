// Serves the CommonMark reference implementation (npm commonmark, pinned in
// package.json) to differential.py: reads documents from standard input, each
// as a line with its byte length then its bytes, and answers each with the
// same framing around its HTML.
import * as commonmark from 'commonmark';

const parser = new commonmark.Parser();
const writer = new commonmark.HtmlRenderer();
// Our writer's forms bind it to write an HTML block as its lines and nothing
// else, where the reference starts it on a line of its own ("<li>\n<tr"): the
// reference writes it our way, so that only the parse is compared.
writer.html_block = function htmlBlock(node) {
  this.lit(node.literal);
  this.cr();
};
let pending = Buffer.alloc(0);

process.stdin.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  for (;;) {
    const newline = pending.indexOf(10);
    if (newline < 0) {
      return;
    }
    const length = Number(pending.subarray(0, newline).toString('ascii'));
    if (pending.length < newline + 1 + length) {
      return;
    }
    const text = pending.subarray(newline + 1, newline + 1 + length).toString('utf8');
    pending = pending.subarray(newline + 1 + length);
    const html = Buffer.from(writer.render(parser.parse(text)), 'utf8');
    process.stdout.write(`${html.length}\n`);
    process.stdout.write(html);
  }
});
