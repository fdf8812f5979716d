// Debian's Chromium, headless, in a profile of its own, as the browser tests
// start it: nothing of it reaches the network, and no sandbox only as root,
// where the sandbox refuses to start.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.ORLUME_CHROMIUM || '/usr/bin/chromium';

// The browser's context and a function that closes it and removes its profile.
export async function launchChromium(viewport) {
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
  if (runsAsRoot) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: !runsAsRoot,
    args,
    viewport,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}
