import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { test } from './harness.mjs';
const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
function han(page) {
  return page.evaluate(() => {
    const HAN = /[\u3400-\u4dbf\u4e00-\u9fff]/;
    const found = new Set();
    const shown = (el) => el.getClientRects().length > 0;
    const where = (el) => { const p = []; for (let e = el; e && e !== document.body && p.length < 3; e = e.parentElement) p.unshift(e.tagName.toLowerCase() + (typeof e.className === 'string' && e.className ? '.' + e.className.trim().split(/\s+/)[0] : '')); return p.join('>'); };
    const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = w.nextNode(); n; n = w.nextNode()) { const el = n.parentElement; if (el && HAN.test(n.textContent) && !['SCRIPT','STYLE'].includes(el.tagName) && shown(el)) found.add(where(el) + ': ' + n.textContent.trim().slice(0, 80)); }
    for (const el of document.body.querySelectorAll('[placeholder],[title],[aria-label]')) { if (!shown(el)) continue; for (const a of ['placeholder','title','aria-label']) { const v = el.getAttribute(a); if (v && HAN.test(v)) found.add(where(el) + ' [' + a + ']: ' + v.slice(0, 80)); } }
    return [...found];
  });
}
test('survey', async ({ browser, node }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const b = await browser({ viewport: { width: 1280, height: 860 } });
    const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[process.env.WHO || 'admin'].id), account: SEED_USERS[process.env.WHO || 'admin'].email });
    await b.context.addInitScript((s) => { if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s); }, session);
    const page = await b.newPage();
    for (const route of (process.env.ROUTES || '/workspace,/jobs,/notifications,/settings,/topup,/admin').split(',')) {
      await page.goto(hub.url + route);
      await page.waitForTimeout(2500);
      const tabs = await page.$$('[role="tab"]');
      const found = new Set(await han(page));
      for (let i = 0; i < tabs.length && i < 12; i++) {
        try { await tabs[i].click({ timeout: 1000 }); await page.waitForTimeout(800); for (const f of await han(page)) found.add(f); } catch {}
      }
      console.log('== ' + route + '\n' + [...found].join('\n'));
    }
  } finally { await hub.stop(); }
}, { timeoutMs: 400_000 });
