// Contrast on every main screen, in the light and the dark theme: axe-core's color-contrast rule finds no
// serious or critical fault on the sign-in page, the workspace's views, the settings tabs, jobs,
// notifications, the administrator's tabs, the console, the file tree with a file open, the git panel
// and a terminal. Screenshots of each screen in both themes go to test-results/contrast/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { axeFaults, holdStill, setTheme } from './a11y.mjs';
import { assertEqual, test } from './harness.mjs';
import { makeWorkspace, seedConsole, walkConsole, walkHub } from './screens.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/contrast');
fs.mkdirSync(shots, { recursive: true });

function collector(faults) {
  return async (page, name) => {
    await holdStill(page);
    for (const dark of [false, true]) {
      await setTheme(page, dark);
      for (const line of await axeFaults(page, { rules: ['color-contrast'] })) faults.push(`${name} ${dark ? 'dark' : 'light'}: ${line}`);
      await page.screenshot({ path: path.join(shots, `${name}-${dark ? 'dark' : 'light'}.png`) });
    }
    await setTheme(page, false);
  };
}

test('contrast: the Hub pages in both themes', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  const faults = [];
  try {
    await walkHub({ browser, hub, lang: 'en', visit: collector(faults) });
  } finally {
    await hub.stop();
  }
  assertEqual(faults, [], 'contrast faults');
});

test('contrast: the console, files, git and terminal in both themes', async (t) => {
  const repo = makeWorkspace();
  const faults = [];
  try {
    await seedConsole(t.node, 'screens', repo);
    await walkConsole({ ...t, lang: 'en', projectId: 'screens', visit: collector(faults) });
  } finally {
    fs.rmSync(repo, { recursive: true, force: true });
  }
  assertEqual(faults, [], 'contrast faults');
});
