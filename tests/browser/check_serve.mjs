// `orlume serve` in headless Chromium, as an author uses it: a post open in
// the browser reloads by itself when its note is saved, a broken date shows
// the build's report in a banner, and mending it removes the banner.
//
//   node check_serve.mjs PROGRAM VAULT ARTEFACT_DIR
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from './chromium.mjs';

const [program, vault, artefactDir] = process.argv.slice(2);
if (!program || !vault || !artefactDir) {
  console.error('usage: check_serve.mjs PROGRAM VAULT ARTEFACT_DIR');
  process.exit(2);
}
mkdirSync(artefactDir, { recursive: true });

const failures = [];
function check(ok, message) {
  if (!ok) {
    failures.push(message);
    console.error(`FAIL ${message}`);
  }
}

const home = mkdtempSync(join(tmpdir(), 'orlume-serve-browser-'));
cpSync(vault, home, { recursive: true });
const note = join(home, 'Obsidian', '05 - Blog', 'Mon billet.md');
const original = readFileSync(note, 'utf8');

// The server, on a port the system picks; its address comes on its output.
function startServe() {
  return new Promise((resolve, reject) => {
    const serve = spawn(program, ['serve'], { cwd: home, stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    serve.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /Aperçu du blog sur (http:\/\/127\.0\.0\.1:\d+\/)/.exec(seen);
      if (match) resolve({ serve, base: match[1] });
    });
    serve.stderr.on('data', () => {});
    serve.on('exit', (code) => reject(new Error(`serve ended with ${code}: ${seen}`)));
  });
}

const { serve, base } = await startServe();
const { context, close } = await launchChromium({ width: 1000, height: 800 });

try {
  const origin = new URL(base).origin;
  await context.route('**/*', (route) =>
    new URL(route.request().url()).origin === origin ? route.continue() : route.abort('blockedbyclient'),
  );
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(base + encodeURI('Mon billet.html'), { waitUntil: 'load' });
  await page.waitForTimeout(500); // the event stream opens and takes its first state

  // A save: the page reloads by itself and shows the new text.
  const reloaded = page.waitForEvent('load', { timeout: 10000 }).then(() => true, () => false);
  writeFileSync(note, original + '\nUne phrase écrite pendant la lecture.\n');
  check(await reloaded, 'the page did not reload after a save');
  const text = await page.textContent('body');
  check(text.includes('Une phrase écrite pendant la lecture.'), 'the reloaded page lacks the new text');
  await page.screenshot({ path: join(artefactDir, 'serve-after-save.png') });

  // A broken date: the banner, with the report blog prints.
  writeFileSync(note, original.replace('date = ', 'datum = '));
  // (The vault's note links to a note that does not exist: the banner lists
  // it from the start, and gets the report on top.)
  const shown = await page
    .waitForFunction(() => document.getElementById('orlume-preview')?.textContent.includes('Error: Pas de date'), null, { timeout: 10000 })
    .then(() => true, () => false);
  check(shown, 'no banner with the report after a failed build');
  const banner = await page.$('#orlume-preview');
  if (banner) {
    const top = await banner.boundingBox();
    check(top && top.y < 5, `the banner is not at the top: ${JSON.stringify(top)}`);
    await page.screenshot({ path: join(artefactDir, 'serve-banner.png') });
  }

  // Mended: a good build reloads the page, and the banner is gone.
  const again = page.waitForEvent('load', { timeout: 10000 }).then(() => true, () => false);
  writeFileSync(note, original);
  check(await again, 'the page did not reload after the mend');
  await page.waitForTimeout(300);
  const after = await page.$('#orlume-preview');
  const left = after ? await after.textContent() : '';
  check(!left.includes('Error'), `the banner still shows the report: ${left}`);
} finally {
  await close();
  serve.kill('SIGINT');
  rmSync(home, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.error(`${failures.length} failure(s)`);
  process.exit(1);
}
console.log('serve in the browser: all checks passed');
