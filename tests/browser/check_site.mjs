// Loads the example site in headless Chromium, served over loopback, and
// checks what a reader would see: every file arrives, the fonts are in use,
// and the margins hold the table of contents and the side notes at the three
// widths of the layout. Screenshots are kept for a person to look at.
//
//   node check_site.mjs SITE_DIR ARTEFACT_DIR
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [siteDir, artefactDir] = process.argv.slice(2);
if (!siteDir || !artefactDir) {
  console.error('usage: check_site.mjs SITE_DIR ARTEFACT_DIR');
  process.exit(2);
}
mkdirSync(artefactDir, { recursive: true });

const CHROMIUM = process.env.ORLUME_CHROMIUM || '/usr/bin/chromium';
const POST = 'Un été au potager.html';
const PAGES = [
  { name: 'home', path: 'index.html' },
  { name: 'post', path: POST },
  { name: 'tags', path: 'tags.html' },
];
const WIDE = 1400;
const TABLET = 1000;
const PHONE = 600;

const failures = [];
function check(ok, message) {
  if (!ok) {
    failures.push(message);
    console.error(`FAIL ${message}`);
  }
}

// The site, served by Python on a port the system picks.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('/usr/bin/python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', dir], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /port (\d+)/.exec(seen);
      if (match) resolve({ server, base: `http://127.0.0.1:${match[1]}/` });
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`http.server ended with ${code}: ${seen}`)));
  });
}

const { server, base } = await serve(siteDir);
const profile = mkdtempSync(join(tmpdir(), 'orlume-chromium-'));
const runsAsRoot = process.getuid?.() === 0;
const args = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
if (runsAsRoot) args.push('--no-sandbox'); // the sandbox refuses to start as root

const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM,
  headless: true,
  chromiumSandbox: !runsAsRoot,
  args,
  viewport: { width: WIDE, height: 900 },
});

try {
  // Nothing leaves the machine: requests to anywhere but the site are cut.
  // (Routing every request also keeps the HTTP cache out of the way, so each
  // page load fetches every file it needs.)
  const origin = new URL(base).origin;
  await context.route('**/*', (route) => {
    if (new URL(route.request().url()).origin === origin) return route.continue();
    return route.abort('blockedbyclient');
  });

  const page = context.pages()[0] ?? (await context.newPage());

  async function load(path, width) {
    await page.setViewportSize({ width, height: 900 });
    const responses = [];
    const failed = [];
    const onResponse = (response) => responses.push(response);
    const onFailed = (request) => {
      if (new URL(request.url()).origin === origin) failed.push(request.url());
    };
    page.on('response', onResponse);
    page.on('requestfailed', onFailed);
    await page.goto(base + encodeURI(path), { waitUntil: 'load' });
    await page.evaluate(() => document.fonts.ready);
    page.off('response', onResponse);
    page.off('requestfailed', onFailed);
    return { responses: responses.filter((r) => new URL(r.url()).origin === origin), failed };
  }

  async function shoot(name) {
    await page.screenshot({ path: join(artefactDir, `${name}.png`), fullPage: true });
  }

  // What the page shows of one element, as plain numbers.
  const box = (selector) =>
    page.evaluate((s) => {
      const e = document.querySelector(s);
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
    }, selector);

  // Every file a page needs, each with status 200.
  async function checkResources(name, loaded, expected) {
    const byName = new Map(loaded.responses.map((r) => [decodeURI(new URL(r.url()).pathname).slice(1), r]));
    for (const response of loaded.responses) {
      check(response.status() === 200, `${name}: ${response.url()} answered ${response.status()}`);
    }
    for (const url of loaded.failed) check(false, `${name}: ${url} failed to load`);
    for (const file of expected) check(byName.has(file), `${name}: ${file} was not loaded`);
    const images = await page.evaluate(() =>
      [...document.images].map((i) => ({ src: i.currentSrc, ok: i.complete && i.naturalWidth > 0 })),
    );
    for (const image of images) check(image.ok, `${name}: image ${image.src} did not decode`);
    // The icon: browsers without a window may never ask for it.
    const icon = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="icon"]').href;
      const response = await fetch(href, { cache: 'no-store' });
      const image = new Image();
      image.src = href;
      await image.decode();
      return { status: response.status, type: response.headers.get('content-type'), w: image.naturalWidth, h: image.naturalHeight };
    });
    check(icon.status === 200 && icon.type === 'image/png', `${name}: favicon.png answered ${icon.status} ${icon.type}`);
    check(icon.w === 180 && icon.h === 180, `${name}: favicon.png is ${icon.w}x${icon.h}`);
  }

  // The faces in use, from the document's own font list.
  async function checkFonts(name, faces) {
    const loaded = await page.evaluate(() =>
      [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family.replaceAll(/["']/g, '')} ${f.weight}`),
    );
    for (const face of faces) check(loaded.includes(face), `${name}: font ${face} not loaded (loaded: ${loaded.join(', ')})`);
    const bodyFont = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
    check(bodyFont.startsWith('"Atkinson Hyperlegible Next"'), `${name}: body font is ${bodyFont}`);
  }

  // WCAG AA: every piece of text against the background it is drawn on,
  // 4.5:1, or 3:1 for large text (24px, or 18.66px bold).
  async function checkContrast(name) {
    const poor = await page.evaluate(() => {
      const parse = (c) => {
        const m = /rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:,? \/? ?([\d.]+))?\)/.exec(c);
        if (!m) throw new Error(`unexpected colour ${c}`);
        return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]];
      };
      const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat(1);
      const background = (e) => {
        const layers = [];
        for (let n = e; n; n = n.parentElement) {
          const c = parse(getComputedStyle(n).backgroundColor);
          if (c[3] > 0) layers.push(c);
          if (c[3] === 1) break;
        }
        return layers.reduceRight((below, top) => over(top, below), [255, 255, 255, 1]);
      };
      const luminance = (c) =>
        c.slice(0, 3).map((v) => {
          const s = v / 255;
          return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
        }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const found = [];
      const judge = (text, e, style) => {
        const fg = over(parse(style.color), background(e));
        const [a, b] = [luminance(fg), luminance(background(e))].sort((x, y) => y - x);
        const ratio = (a + 0.05) / (b + 0.05);
        const size = parseFloat(style.fontSize);
        const large = size >= 24 || (size >= 18.66 && +style.fontWeight >= 700);
        if (ratio < (large ? 3 : 4.5)) found.push(`${text.slice(0, 30)} (${ratio.toFixed(2)}:1)`);
      };
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const e = node.parentElement;
        if (!node.textContent.trim() || e.closest('svg') || e.getClientRects().length === 0) continue;
        judge(node.textContent.trim(), e, getComputedStyle(e));
      }
      // Text that the stylesheet writes itself: note numbers, alert kinds.
      for (const e of document.body.querySelectorAll('*')) {
        const before = getComputedStyle(e, '::before');
        if (e.getClientRects().length === 0 || !/^".+"$/.test(before.content)) continue;
        judge(`${before.content} before ${e.className}`, e, before);
      }
      return [...new Set(found)];
    });
    check(poor.length === 0, `${name}: text below the contrast of WCAG AA: ${poor.join('; ')}`);
  }

  const NEXT = ['Atkinson Hyperlegible Next 400', 'Atkinson Hyperlegible Next 700'];
  const MONO = 'Atkinson Hyperlegible Mono 400';
  const COMMON = ['style.css', 'no_ai.jpg', 'AtkinsonHyperlegibleNext-Regular.woff2', 'AtkinsonHyperlegibleNext-Bold.woff2'];

  // The article's text lines and side notes. The text of a paragraph ends
  // where its last line box ends, so the lines themselves are measured, not
  // the paragraph's box, which runs under a floated note.
  const measure = () =>
    page.evaluate(() => {
      const rect = (r) => ({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
      const blocks = [...document.querySelectorAll('article > :is(p, ul, ol, dl, pre, table, blockquote, figure, h1, h2, h3)')]
        .filter((e) => e.getBoundingClientRect().height > 0)
        .map((e) => rect(e.getBoundingClientRect()));
      const lines = [];
      for (const p of document.querySelectorAll('article > p')) {
        const range = document.createRange();
        for (const node of p.childNodes) {
          if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
          range.selectNodeContents(node);
          for (const r of range.getClientRects()) lines.push(rect(r));
        }
      }
      const notes = [...document.querySelectorAll('.sidenote')].map((e) => rect(e.getBoundingClientRect()));
      return { blocks, lines, notes, width: document.documentElement.clientWidth };
    });
  const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  function checkNotesClear(name, layout) {
    for (const [i, note] of layout.notes.entries()) {
      for (const line of layout.lines) check(!overlaps(note, line), `${name}: side note ${i + 1} overlaps the text`);
      for (const other of layout.notes.slice(i + 1)) check(!overlaps(note, other), `${name}: side notes overlap`);
    }
  }

  // Wide: the text column with both margins in use.
  for (const { name, path } of PAGES) {
    const loaded = await load(path, WIDE);
    const expected = [...COMMON, path];
    if (name === 'home') expected.push('AtkinsonHyperlegibleMono-Regular.woff2');
    await checkResources(name, loaded, expected);
    await checkFonts(name, name === 'home' ? [...NEXT, MONO] : NEXT);
    await checkContrast(`${name} ${WIDE}`);
    await shoot(`${name}-${WIDE}`);
  }

  // The post at 1400 px: contents left of the column, notes right of it.
  await load(POST, WIDE);
  const images = await page.evaluate(() => [...document.querySelectorAll('article img')].map((i) => i.getAttribute('src')));
  check(images.length >= 2, `post: ${images.length} images in the article`);
  check((await page.locator('article pre').count()) > 0, 'post: no code block');
  const column = await box('main .container');
  const toc = await box('.post-toc');
  check(toc && toc.right <= column.left + 1, `post ${WIDE}: table of contents (${toc?.left}..${toc?.right}) is not left of the column (${column.left})`);
  const tocLinks = await page.evaluate(() =>
    [...document.querySelectorAll('.post-toc a')].map((a) => a.getBoundingClientRect().left),
  );
  check(tocLinks.length > 0 && Math.min(...tocLinks) >= 0, `post ${WIDE}: table of contents links leave the screen`);
  const layout = await measure();
  check(layout.notes.length >= 2, `post: ${layout.notes.length} side notes`);
  for (const [i, note] of layout.notes.entries()) {
    check(note.left >= column.right - 1, `post ${WIDE}: side note ${i + 1} (${note.left}) starts inside the column (${column.right})`);
    check(note.right <= layout.width, `post ${WIDE}: side note ${i + 1} leaves the screen (${note.right} > ${layout.width})`);
  }
  checkNotesClear(`post ${WIDE}`, layout);
  for (const block of layout.blocks) {
    check(block.right <= column.right + 1, `post ${WIDE}: a block of the article (${block.left}..${block.right}) leaves the column`);
  }
  // Sticky: scrolled down, the contents stay in view at the top.
  await page.evaluate(() => window.scrollTo(0, 1200));
  await page.waitForTimeout(100);
  const stuck = await box('.post-toc');
  check(stuck.top >= 0 && stuck.top < 100, `post ${WIDE}: table of contents not sticky (top ${stuck.top} after scrolling)`);
  await page.screenshot({ path: join(artefactDir, `post-${WIDE}-scrolled.png`) });
  // Hovering a call frames its note.
  await page.evaluate(() => window.scrollTo(0, 0));
  const before = await page.evaluate(() => getComputedStyle(document.querySelector('.sidenote')).boxShadow);
  await page.hover('sup:has(.footnote-ref)');
  const framed = await page.evaluate(() => getComputedStyle(document.querySelector('.sidenote')).boxShadow);
  check(framed !== before && framed !== 'none', 'post: hovering a call does not frame its side note');
  await page.mouse.move(0, 0);

  // Under 1100 px: the column takes the whole width less 1rem a side, and
  // the contents and the notes fold into it.
  for (const { name, path } of PAGES) {
    await load(path, TABLET);
    await shoot(`${name}-${TABLET}`);
    const fold = await page.evaluate(() => {
      const c = document.querySelector('main .container');
      const style = getComputedStyle(c);
      return { width: c.getBoundingClientRect().width, viewport: document.documentElement.clientWidth, padding: [style.paddingLeft, style.paddingRight], scroll: document.documentElement.scrollWidth };
    });
    check(Math.abs(fold.width - fold.viewport) <= 1, `${name} ${TABLET}: column ${fold.width} wide in ${fold.viewport}`);
    check(fold.padding.every((p) => p === '16px'), `${name} ${TABLET}: column padding ${fold.padding}`);
    check(fold.scroll <= fold.viewport, `${name} ${TABLET}: page scrolls sideways (${fold.scroll})`);
  }
  await load(POST, TABLET);
  await checkContrast(`post ${TABLET}`);
  const narrowColumn = await page.evaluate(() => {
    const c = document.querySelector('main .container');
    const r = c.getBoundingClientRect();
    const s = getComputedStyle(c);
    return { left: r.left + parseFloat(s.paddingLeft), right: r.right - parseFloat(s.paddingRight) };
  });
  const folded = await page.evaluate(() =>
    [...document.querySelectorAll('.post-toc, .sidenote')].map((e) => {
      const r = e.getBoundingClientRect();
      return { name: e.className, left: r.left, right: r.right, position: getComputedStyle(e).position };
    }),
  );
  for (const f of folded) {
    check(f.left >= narrowColumn.left - 1 && f.right <= narrowColumn.right + 1, `post ${TABLET}: ${f.name} (${f.left}..${f.right}) is outside the column`);
  }
  check(folded[0].position === 'static', `post ${TABLET}: the table of contents is still ${folded[0].position}`);
  checkNotesClear(`post ${TABLET}`, await measure());

  // Under 900 px: the navigation stacks, the home page list takes the whole
  // width and shows no tags, nothing scrolls sideways.
  for (const { name, path } of PAGES) {
    await load(path, PHONE);
    await shoot(`${name}-${PHONE}`);
    const nav = await page.evaluate(() => {
      const title = document.querySelector('.nav-title').getBoundingClientRect();
      const links = document.querySelector('.nav ul').getBoundingClientRect();
      return { titleBottom: title.bottom, linksTop: links.top, scroll: document.documentElement.scrollWidth, viewport: document.documentElement.clientWidth };
    });
    check(nav.linksTop >= nav.titleBottom - 1, `${name} ${PHONE}: navigation does not stack`);
    check(nav.scroll <= nav.viewport, `${name} ${PHONE}: page scrolls sideways (${nav.scroll} > ${nav.viewport})`);
  }
  await load('index.html', PHONE);
  const home = await page.evaluate(() => {
    const list = document.querySelector('#homepage').getBoundingClientRect().width;
    const c = document.querySelector('main .container');
    const s = getComputedStyle(c);
    const inner = c.getBoundingClientRect().width - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const shown = [...document.querySelectorAll('#homepage .tags')].filter((t) => t.getClientRects().length > 0).length;
    return { list, inner, shown, entries: document.querySelectorAll('#homepage li').length };
  });
  check(home.entries > 0, `home: no entries`);
  check(Math.abs(home.list - home.inner) <= 1, `home ${PHONE}: list ${home.list} wide in a column of ${home.inner}`);
  check(home.shown === 0, `home ${PHONE}: ${home.shown} entries still show their tags`);
} finally {
  await context.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.error(`${failures.length} check(s) failed; screenshots in ${artefactDir}`);
  process.exit(1);
}
console.log(`site looks right; screenshots in ${artefactDir}`);
