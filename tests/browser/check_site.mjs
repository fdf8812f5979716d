// Loads the example site in headless Chromium, served over loopback, and
// checks what a reader would see: every file arrives, the fonts are in use
// and do not move the page when they arrive, the lines of prose keep a
// readable length, the margins hold the table of contents and the side
// notes, a note opens from its call at every width, a folded callout opens
// and closes, a heading link lands on its heading, text and tap targets
// are large enough, phones get whole words and nothing wider than the
// screen, and axe-core finds nothing but what the pages' fixed markup
// causes. Screenshots are kept for a person to look at.
//
//   node check_site.mjs SITE_DIR ARTEFACT_DIR
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { launchChromium } from './chromium.mjs';

const [siteDir, artefactDir] = process.argv.slice(2);
if (!siteDir || !artefactDir) {
  console.error('usage: check_site.mjs SITE_DIR ARTEFACT_DIR');
  process.exit(2);
}
mkdirSync(artefactDir, { recursive: true });

const POST = 'Un été au potager.html';
const TRIP = 'Trois jours à Ouessant.html';
const PAGES = [
  { name: 'home', path: 'index.html' },
  { name: 'post', path: POST },
  { name: 'trip', path: TRIP },
  { name: 'tags', path: 'tags.html' },
];
const WIDE = 1400;
const TABLET = 1000;
const PHONE = 600;
const SMALL = 375;
const WIDTHS = [WIDE, TABLET, PHONE, SMALL];

// Characters per line of the post's prose, median of its full lines.
const MEASURE = [
  { width: WIDE, min: 45, max: 80 },
  { width: TABLET, min: 45, max: 80 },
  { width: PHONE, min: 45, max: 80 },
  { width: SMALL, min: 35, max: 80 },
];
const SMALLEST_TEXT = 13; // px
const TARGET = 24; // px, WCAG 2.2 target size (minimum)
const FONT_DELAY = 1500; // ms, long enough for the page to paint before the fonts come

// What axe-core reports on these pages because of their markup, which the
// stylesheet cannot change: each rule with the elements it is excused for.
// Any other violation fails the test.
const MARKUP_VIOLATIONS = [
  { rule: 'image-alt', html: /^<img src="no_ai\.jpg">$/, why: 'the badge in the navigation bar has no alt text' },
  { rule: 'link-name', html: /^<a href="\/rss\.xml">/, why: 'the feed link holds only an icon, without a name' },
  { rule: 'meta-viewport', html: /user-scalable=no/, why: 'the viewport forbids zooming' },
  { rule: 'list', html: /^<ul>/, target: /^aside > ul/, why: 'the contents nest a list directly in a list' },
  { rule: 'label', html: /^<input disabled="" type="checkbox"/, why: 'the task list boxes have no label' },
  { rule: 'page-has-heading-one', html: /^<html/, pages: ['home', 'tags'], why: 'the home and tags pages have no h1' },
];

const failures = [];
function check(ok, message) {
  if (!ok) {
    failures.push(message);
    console.error(`FAIL ${message}`);
  }
}
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const m = v.length;
  return m === 0 ? NaN : m % 2 ? v[(m - 1) / 2] : (v[m / 2 - 1] + v[m / 2]) / 2;
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The site, served by Python on a port the system picks.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('/usr/bin/python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', dir], {
      // Its log of requests goes nowhere: unread, it would fill the pipe
      // and stall the server.
      stdio: ['ignore', 'pipe', 'ignore'],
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
const { context, close } = await launchChromium({ width: WIDE, height: 900 });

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
    // A request the browser gives up because the last page was left (its
    // icon, say) is no failure of the site.
    const onFailed = (request) => {
      if (new URL(request.url()).origin === origin && request.failure()?.errorText !== 'net::ERR_ABORTED') failed.push(request.url());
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

  // No text smaller than 13px: side notes, contents, captions, footer and
  // what the stylesheet writes itself included.
  async function checkTextSize(name) {
    const small = await page.evaluate((least) => {
      const found = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const e = node.parentElement;
        if (!node.textContent.trim() || e.closest('svg') || e.getClientRects().length === 0) continue;
        const size = parseFloat(getComputedStyle(e).fontSize);
        if (size < least) found.push(`"${node.textContent.trim().slice(0, 30)}" ${size}px`);
      }
      for (const e of document.body.querySelectorAll('*')) {
        const before = getComputedStyle(e, '::before');
        if (e.getClientRects().length === 0 || !/^".+"$/.test(before.content)) continue;
        if (parseFloat(before.fontSize) < least) found.push(`${before.content} before ${e.className} ${before.fontSize}`);
      }
      return [...new Set(found)];
    }, SMALLEST_TEXT);
    check(small.length === 0, `${name}: text under ${SMALLEST_TEXT}px: ${small.join('; ')}`);
  }

  // WCAG 2.2 target size: every link and control is 24px each way, or its
  // 24px circle touches no other target and no other small target's circle.
  // Links inside a sentence are exempt, as WCAG has them, but not the
  // footnote calls, which a reader aims at on purpose.
  async function checkTargets(name) {
    const poor = await page.evaluate((size) => {
      const inSentence = (e) => {
        if (e.matches('.footnote-ref')) return false;
        const block = e.parentElement.closest('p, li, dd, dt, td, th, figcaption, blockquote');
        if (!block || block.closest('.post-toc, .nav, #homepage, #tagpage')) return false;
        return block.textContent.replace(e.textContent, '').trim().length > 0;
      };
      const targets = [...document.querySelectorAll('a[href], button, input:not([disabled]), select, textarea, summary')]
        .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden')
        .map((e) => {
          const r = e.getBoundingClientRect();
          return { e, r, x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, small: r.width < size || r.height < size };
        });
      const circleMeetsRect = (t, r) => {
        const dx = Math.max(r.left - t.x, 0, t.x - r.right);
        const dy = Math.max(r.top - t.y, 0, t.y - r.bottom);
        return dx * dx + dy * dy < (size / 2) ** 2;
      };
      const found = [];
      for (const t of targets) {
        if (!t.small || inSentence(t.e)) continue;
        const crowded = targets.find(
          (o) =>
            o !== t && !o.e.contains(t.e) && !t.e.contains(o.e) &&
            (circleMeetsRect(t, o.r) || (o.small && Math.hypot(o.x - t.x, o.y - t.y) < size)),
        );
        if (crowded) {
          const what = (x) => `${x.e.outerHTML.slice(0, 60)} (${x.r.width.toFixed(0)}x${x.r.height.toFixed(0)})`;
          found.push(`${what(t)} near ${what(crowded)}`);
        }
      }
      return found;
    }, TARGET);
    check(poor.length === 0, `${name}: targets under ${TARGET}px and too close to others: ${poor.join('; ')}`);
  }

  // Nothing wider than the screen.
  async function checkNoSidewaysScroll(name) {
    const sizes = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, viewport: document.documentElement.clientWidth }));
    check(sizes.scroll <= sizes.viewport, `${name}: page scrolls sideways (${sizes.scroll} > ${sizes.viewport})`);
  }

  // axe-core with its default rules and WCAG 2.2's target size; each
  // violation must be one the markup is known to cause.
  const seenViolations = new Set();
  async function checkAxe(name, width) {
    const results = await new AxeBuilder({ page }).options({ rules: { 'target-size': { enabled: true } } }).analyze();
    for (const violation of results.violations) {
      for (const node of violation.nodes) {
        const target = node.target.join(' ');
        const excused = MARKUP_VIOLATIONS.find(
          (known) =>
            known.rule === violation.id &&
            known.html.test(node.html) &&
            (!known.target || known.target.test(target)) &&
            (!known.pages || known.pages.includes(name)),
        );
        if (excused) seenViolations.add(excused);
        check(excused, `${name} ${width}: axe ${violation.id} (${violation.help}) on ${target}: ${node.html.slice(0, 120)}`);
      }
    }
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

  // Characters on each full line of the prose (paragraphs, lists, quotes,
  // definition lists): a block's last line is not full. Each character's
  // box says which line it is on; the notes, code, tables and figures are
  // left out.
  const proseLineLengths = () =>
    page.evaluate(() => {
      const blocks = new Map();
      const range = document.createRange();
      const walker = document.createTreeWalker(document.querySelector('article'), NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const e = node.parentElement;
        if (e.closest('pre, table, figure, .sidenote, .post-toc, h1, h2, h3, h4, h5, h6')) continue;
        const block = e.closest('p, li, dd, dt');
        if (!block) continue;
        if (!blocks.has(block)) blocks.set(block, []);
        const chars = blocks.get(block);
        for (let i = 0; i < node.length; i++) {
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const r = range.getClientRects()[0];
          if (r && r.width > 0) chars.push({ c: node.data[i], left: r.left, top: r.top });
        }
      }
      const lengths = [];
      for (const chars of blocks.values()) {
        const lines = [];
        let line = null;
        for (const ch of chars) {
          if (!line || (ch.left < line.last - 1 && ch.top > line.top + 4)) {
            line = { top: ch.top, last: ch.left, text: '' };
            lines.push(line);
          }
          line.last = ch.left;
          line.text += ch.c;
        }
        for (const l of lines.slice(0, -1)) lengths.push(l.text.trim().replace(/\s+/g, ' ').length);
      }
      return lengths;
    });

  // The text lines of the article's prose, in page coordinates: a note that
  // takes room among them, or pushes them, changes them.
  const textLines = () =>
    page.evaluate(() => {
      const lines = [];
      const range = document.createRange();
      const walker = document.createTreeWalker(document.querySelector('article'), NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim() || node.parentElement.closest('.sidenote, .post-toc')) continue;
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
          lines.push([r.left + scrollX, r.top + scrollY, r.right + scrollX, r.bottom + scrollY].map(Math.round).join(','));
        }
      }
      return lines.join(' ');
    });

  // A side note and its call, once the call is focused or followed.
  const noteState = (index) =>
    page.evaluate((i) => {
      const call = document.querySelectorAll('sup:has(.footnote-ref)')[i];
      const note = call.nextElementSibling;
      const r = note.getBoundingClientRect();
      const c = call.getBoundingClientRect();
      const shown = r.width > 0 && r.height > 0 && getComputedStyle(note).visibility === 'visible';
      const hit = shown ? document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) : null;
      return {
        shown,
        onTop: hit !== null && note.contains(hit),
        inView: r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= document.documentElement.clientWidth,
        belowCall: r.top >= c.bottom - 1,
        besideCall: r.left >= c.right - 1,
        coversCall: r.left < c.right && c.left < r.right && r.top < c.bottom && c.top < r.bottom,
        text: note.textContent.trim(),
      };
    }, index);

  // Side notes at one width: none takes room in its sentence, and each
  // one's text is in view and on top once its call is focused or followed.
  // In the margins a note stands beside its call; without them it opens
  // under the call's line.
  async function checkNotesReachable(name, path, width) {
    await load(path, width);
    const count = await page.locator('sup:has(.footnote-ref)').count();
    check(count > 0, `${name} ${width}: no footnote calls`);
    const lines = await textLines();
    const bare = await page.addStyleTag({ content: '.sidenote { display: none !important; }' });
    const withoutNotes = await textLines();
    await bare.evaluate((e) => e.remove());
    check(lines === withoutNotes, `${name} ${width}: the side notes take room among the lines of text`);
    for (let i = 0; i < count; i++) {
      const call = page.locator('sup:has(.footnote-ref) a').nth(i);
      for (const how of ['focus', 'click']) {
        await load(path, width);
        if (how === 'focus') {
          await call.focus();
          await call.evaluate((e) => e.scrollIntoView({ block: 'center' }));
        } else {
          await call.click();
          await page.waitForTimeout(50);
        }
        const state = await noteState(i);
        const what = `${name} ${width}: note ${i + 1} after ${how} on its call`;
        check(state.shown && state.text.length > 0, `${what} is not shown`);
        check(state.inView, `${what} is not in view`);
        check(state.onTop, `${what} is covered`);
        check(!state.coversCall, `${what} covers its call`);
        check(state.belowCall || state.besideCall, `${what} is neither below nor beside its call`);
        check((await textLines()) === lines, `${what} moves the text`);
      }
    }
  }

  // The layout shift that the fonts cause, with the fonts held back until
  // the page has been painted in the local faces that stand in for them.
  // Only the shifts from the fonts' arrival on count: before it, images
  // whose markup gives no height move the page as they come, which is no
  // concern of the fonts (all of them must have come by then).
  async function fontShift(path, width) {
    const held = await context.newPage();
    try {
      await held.setViewportSize({ width, height: 900 });
      await held.route('**/*.woff2', async (route) => {
        await sleep(FONT_DELAY);
        await route.continue();
      });
      await held.addInitScript(() => {
        window.shifts = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            if (!entry.hadRecentInput) window.shifts.push({ time: entry.startTime, value: entry.value });
          }
        }).observe({ type: 'layout-shift', buffered: true });
      });
      await held.goto(base + encodeURI(path), { waitUntil: 'load' });
      await held.evaluate(() => document.fonts.ready);
      await held.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await held.waitForTimeout(200);
      return await held.evaluate(() => {
        const paint = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? Infinity;
        const resources = performance.getEntriesByType('resource');
        const fonts = resources.filter((r) => r.name.endsWith('.woff2'));
        const arrival = Math.min(...fonts.map((f) => f.responseStart));
        const sum = (shifts) => shifts.reduce((total, s) => total + s.value, 0);
        return {
          fonts: fonts.length,
          paintedFirst: fonts.length > 0 && paint < arrival,
          imagesFirst: resources.filter((r) => r.initiatorType === 'img').every((r) => r.responseEnd < arrival),
          shift: sum(window.shifts.filter((s) => s.time >= arrival)),
          all: sum(window.shifts),
        };
      });
    } finally {
      await held.close();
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
  // Math is its TeX source, upright in the monospaced face.
  const math = await page.evaluate(() =>
    [...document.querySelectorAll('.math')].map((e) => ({ style: getComputedStyle(e).fontStyle, family: getComputedStyle(e).fontFamily })),
  );
  check(math.length > 0, 'post: no math');
  for (const m of math) {
    check(m.style === 'normal' && m.family.startsWith('"Atkinson Hyperlegible Mono"'), `post: math set in ${m.style} ${m.family}`);
  }
  await checkFonts('post', [...NEXT, MONO]);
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
  // the contents fold into it; the notes stay in a margin inside it.
  for (const { name, path } of PAGES) {
    await load(path, TABLET);
    const fold = await page.evaluate(() => {
      const c = document.querySelector('main .container');
      const style = getComputedStyle(c);
      return { width: c.getBoundingClientRect().width, viewport: document.documentElement.clientWidth, padding: [style.paddingLeft, style.paddingRight] };
    });
    check(Math.abs(fold.width - fold.viewport) <= 1, `${name} ${TABLET}: column ${fold.width} wide in ${fold.viewport}`);
    check(fold.padding.every((p) => p === '16px'), `${name} ${TABLET}: column padding ${fold.padding}`);
    await checkNoSidewaysScroll(`${name} ${TABLET}`);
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
  // width and shows no tags.
  for (const { name, path } of PAGES) {
    await load(path, PHONE);
    const nav = await page.evaluate(() => {
      const title = document.querySelector('.nav-title').getBoundingClientRect();
      const links = document.querySelector('.nav ul').getBoundingClientRect();
      return { titleBottom: title.bottom, linksTop: links.top };
    });
    check(nav.linksTop >= nav.titleBottom - 1, `${name} ${PHONE}: navigation does not stack`);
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

  // Every width: screenshots, the length of the post's lines, text and
  // target sizes.
  const lineLengths = {};
  for (const width of WIDTHS) {
    for (const { name, path } of PAGES) {
      await load(path, width);
      await shoot(`${name}-${width}`);
      await checkTextSize(`${name} ${width}`);
      await checkTargets(`${name} ${width}`);
    }
    await load(POST, width);
    const lengths = await proseLineLengths();
    const { min, max } = MEASURE.find((m) => m.width === width);
    lineLengths[width] = median(lengths);
    check(lengths.length >= 5, `post ${width}: only ${lengths.length} full lines of prose`);
    check(lineLengths[width] >= min && lineLengths[width] <= max, `post ${width}: ${lineLengths[width]} characters per line, not ${min} to ${max}`);
  }

  // Side notes, at the widths of each layout.
  for (const width of [WIDE, TABLET, 900, PHONE, SMALL]) {
    await checkNotesReachable('post', POST, width);
    await checkNotesReachable('trip', TRIP, width);
  }
  await load(POST, SMALL);
  await page.locator('sup:has(.footnote-ref) a').nth(1).click();
  await page.screenshot({ path: join(artefactDir, `post-${SMALL}-note.png`) });

  // 375 px: headers whole, the video at the column's width and the shape
  // of a video, code blocks wrapped, nothing wider than the screen.
  for (const file of readdirSync(siteDir).filter((f) => f.endsWith('.html'))) {
    await load(file, SMALL);
    await checkNoSidewaysScroll(`${file} ${SMALL}`);
    const phone = await page.evaluate(() => {
      const broken = [];
      const range = document.createRange();
      for (const th of document.querySelectorAll('th')) {
        const walker = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (const word of node.data.matchAll(/\S+/g)) {
            range.setStart(node, word.index);
            range.setEnd(node, word.index + word[0].length);
            const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
            if (tops.size > 1) broken.push(word[0]);
          }
        }
      }
      const article = document.querySelector('article');
      const width = article ? article.getBoundingClientRect().width : 0;
      const videos = [...document.querySelectorAll('article iframe')].map((f) => f.getBoundingClientRect()).map((r) => ({ w: r.width, h: r.height }));
      const code = [...document.querySelectorAll('pre')].map((p) => ({ scroll: p.scrollWidth, client: p.clientWidth }));
      return { broken, width, videos, code };
    });
    check(phone.broken.length === 0, `${file} ${SMALL}: table headers broken inside a word: ${phone.broken.join(', ')}`);
    for (const v of phone.videos) {
      check(Math.abs(v.w - phone.width) <= 1, `${file} ${SMALL}: video ${v.w} wide in a column of ${phone.width}`);
      check(Math.abs(v.h - (v.w * 9) / 16) <= 1, `${file} ${SMALL}: video ${v.w}x${v.h}, not 16:9`);
    }
    for (const c of phone.code) check(c.scroll <= c.client, `${file} ${SMALL}: a code block is cut (${c.scroll} in ${c.client})`);
  }
  await load(TRIP, SMALL);
  check((await page.locator('article iframe').count()) === 1, `trip: no video`);
  await load('Dix langages en une page.html', SMALL);
  await shoot(`code-${SMALL}`);

  // Callouts: one that folds opens and closes on its title, without a
  // script; the others stay open. A link to a heading of another note lands
  // on that heading, below the navigation bar.
  for (const width of [WIDE, SMALL]) {
    await load(TRIP, width);
    const shown = () =>
      page.evaluate(() => {
        const folded = document.querySelector('details.callout:not([open])');
        const body = folded?.querySelector(':scope > p');
        return { open: folded?.open ?? null, visible: body ? body.checkVisibility() : null };
      });
    const titled = await page.evaluate(() => [...document.querySelectorAll('.callout-title')].map((t) => t.textContent));
    check(titled.includes('Le bon bateau'), `trip ${width}: no titled callout (${titled.join(', ')})`);
    const before = await shown();
    check(before.open === false && before.visible === false, `trip ${width}: the folded callout shows its text before a click`);
    const summary = page.locator('details.callout summary').first();
    await summary.click();
    const opened = await page.evaluate(() => {
      const d = document.querySelector('details.callout');
      return { open: d.open, visible: d.querySelector(':scope > p').checkVisibility() };
    });
    check(opened.open && opened.visible, `trip ${width}: the folded callout does not open on a click`);
    await summary.click();
    check(!(await page.evaluate(() => document.querySelector('details.callout').open)), `trip ${width}: the callout does not close again`);
    await page.locator('a[href="Far breton aux pruneaux.html#Préparation"]').click();
    await page.waitForLoadState('load');
    const landed = await page.evaluate(() => {
      const target = document.getElementById(decodeURIComponent(location.hash.slice(1)));
      const nav = document.querySelector('.nav').getBoundingClientRect();
      if (!target) return { found: false };
      const r = target.getBoundingClientRect();
      return { found: true, text: target.textContent, top: r.top, navBottom: nav.bottom, height: innerHeight, scrolled: scrollY };
    });
    check(landed.found && landed.text === 'Préparation', `trip ${width}: the heading link leads to no heading (${JSON.stringify(landed)})`);
    check(landed.found && landed.top >= 0 && landed.top < landed.height / 2 && landed.scrolled > 0, `trip ${width}: the heading link does not land on its heading (${JSON.stringify(landed)})`);
  }

  // The fonts arrive after the page is painted: nothing may move.
  const shifts = [];
  for (const path of ['index.html', POST, TRIP]) {
    for (const width of [WIDE, SMALL]) {
      const result = await fontShift(path, width);
      shifts.push(`${path} ${width}: ${result.shift.toFixed(4)} (${result.all.toFixed(4)} with the images)`);
      check(result.paintedFirst, `${path} ${width}: the page was not painted before the ${result.fonts} fonts came`);
      check(result.imagesFirst, `${path} ${width}: the images came after the fonts`);
      check(result.shift < 0.1, `${path} ${width}: the fonts shift the layout by ${result.shift.toFixed(3)}`);
    }
  }

  for (const width of [WIDE, SMALL]) {
    for (const { name, path } of PAGES) {
      await load(path, width);
      await checkAxe(name, width);
    }
  }
  // Once the markup is mended, its entry goes.
  for (const known of MARKUP_VIOLATIONS) {
    check(seenViolations.has(known), `axe no longer reports ${known.rule} (${known.why}): take it off the list`);
  }

  console.log(`characters per line: ${WIDTHS.map((w) => `${lineLengths[w]} at ${w}px`).join(', ')}`);
  console.log(`layout shift from the fonts: ${shifts.join(', ')}`);
} finally {
  await close();
  server.kill();
}

if (failures.length > 0) {
  console.error(`${failures.length} check(s) failed; screenshots in ${artefactDir}`);
  process.exit(1);
}
console.log(`site looks right; screenshots in ${artefactDir}`);
