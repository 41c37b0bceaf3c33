// The walk of every main screen in one language, finding no word of another language. The Hub's and the
// node's data are English here (save the Hub's own name for the ungrouped group, which must not show), so
// what is left to judge is the interface: in a language written in Han, kana or Hangul every such
// character must come from that language's dictionary (or the browser's writing of its dates) and every
// Latin word from its dictionary or from the data; in English and Spanish no Han, kana or Hangul may show
// at all (the language menu's names of the languages aside); and no dictionary key shows raw in any
// language. The text checked is what a user meets: shown text, placeholders, tooltips, labels
// and accessible names (the terminal's screen and the editor's text are the user's own and are left out).

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { assertEqual, test } from './harness.mjs';
import { makeWorkspace, seedConsole, walkConsole, walkHub } from './screens.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const LANGS = ['zh', 'zh-TW', 'ja', 'ko', 'es', 'en'];

const HAN = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]/g;
const KANA = /[\u3040-\u30ff\u31f0-\u31ff]/g;
const HANGUL = /[\u1100-\u11ff\u3130-\u318f\uac00-\ud7af]/g;
const LATIN_WORD = /[A-Za-z]{3,}/g;
const HAS_HAN = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]/;

/** Each dictionary's texts, read from its source: one `"key": "text",` per line. */
function dictionary(lang) {
  const entries = {};
  for (const line of fs.readFileSync(path.resolve(here, `../src/i18n/${lang}.ts`), 'utf8').split('\n')) {
    if (!/^ {2}"[^"]+": ".*",?$/.test(line)) continue;
    Object.assign(entries, JSON.parse('{' + line.replace(/,$/, '') + '}'));
  }
  return entries;
}

const words = (text) => (text.match(LATIN_WORD) ?? []).map((w) => w.toLowerCase());

// A token whose letters are joined by dots, dashes, slashes, "@" or "_" is a name of the data or the
// system (a file, a path, an address, a model or an id), not a word of a language.
const IDENTIFIER = /[A-Za-z0-9][._@/\\:-]+[A-Za-z0-9]|^[/~@]/;
const languageWords = (text) => text.split(/\s+/).filter((token) => !IDENTIFIER.test(token)).flatMap(words);

// Codes whose values the interface must put into words: shown raw they are another language's words.
const CODE_FIELDS = new Set(['status', 'plan', 'purpose', 'period', 'role', 'kind', 'state', 'mode', 'provider', 'source', 'trigger']);

/** The Latin words of the data: every text the stand-ins hold, except the values of code fields. */
function dataWords(value, into, field = '') {
  if (typeof value === 'string') {
    if (!CODE_FIELDS.has(field)) for (const w of words(value)) into.add(w);
  } else if (Array.isArray(value)) {
    for (const v of value) dataWords(v, into, field);
  } else if (value && typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) dataWords(v, into, k);
  }
  return into;
}

// Names that are the same in every language: systems and formats the interface cites, the build's version
// ("dev" here) and the refund form's placeholder, which names the kind of id to type.
const TECHNICAL = new Set(['linux', 'darwin', 'win', 'windows', 'macos', 'git', 'utc', 'gmt', 'http', 'https', 'url', 'json', 'cpu', 'gpu', 'api', 'dev', 'userid']);

/** The Hub's seed in English: each distinct Han text becomes "Sample n", except the ungrouped group's name. */
function englishHub(store) {
  const names = new Map();
  const english = (text) => {
    if (!names.has(text)) names.set(text, `Sample ${names.size + 1}`);
    return names.get(text);
  };
  const seen = new Set();
  const walk = (value) => {
    if (!value || typeof value !== 'object' || seen.has(value)) return;
    seen.add(value);
    for (const k of Object.keys(value)) {
      const v = value[k];
      if (typeof v !== 'string') walk(v);
      else if (HAS_HAN.test(v) && !(value.ungrouped === true && k === 'name')) value[k] = english(v);
    }
  };
  walk(store);
}

/** Every piece of text a user meets on the page, with where it sits. */
function textsOnPage(page) {
  return page.evaluate(() => {
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    // The user's own text; the administrator's preset names of Chinese platforms for the website's
    // community codes, which are the same in every language; the payment brands' logos.
    const userOwn = (el) => el.closest('.xterm, .fv-root textarea, .cm-content, [contenteditable="true"], .site-qr-preset, .pay-brand');
    // The terminal's screen is the user's own, but the name of its input field is the interface's.
    const terminalInput = (el) => el.matches('.xterm-helper-textarea');
    const where = (el) => {
      const parts = [];
      for (let e = el; e && e !== document.body && parts.length < 3; e = e.parentElement) {
        parts.unshift(e.tagName.toLowerCase() + (typeof e.className === 'string' && e.className.trim() ? '.' + e.className.trim().split(/\s+/).join('.') : ''));
      }
      return parts.join(' > ');
    };
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      const text = n.textContent.trim();
      if (!text || !el || ['SCRIPT', 'STYLE', 'NOSCRIPT'].includes(el.tagName) || userOwn(el) || !shown(el)) continue;
      found.push({ where: where(el), text });
    }
    for (const el of document.body.querySelectorAll('[placeholder], [title], [aria-label], img[alt], option')) {
      if ((userOwn(el) && !terminalInput(el)) || (el.tagName !== 'OPTION' && !shown(el))) continue;
      for (const attr of ['placeholder', 'title', 'aria-label', 'alt']) {
        const value = el.getAttribute(attr);
        if (value && value.trim()) found.push({ where: `${where(el)} [${attr}]`, text: value.trim() });
      }
      if (el.tagName === 'OPTION' && el.textContent.trim()) found.push({ where: where(el), text: el.textContent.trim() });
    }
    found.push({ where: 'title', text: document.title });
    return found;
  });
}

/** The words on `texts` that do not belong to `lang`'s interface, one line each. */
function foreignWords(lang, texts, { dict, keys, data }) {
  const own = dict[lang];
  const faults = [];
  const say = (piece, what) => faults.push(`${piece.where}: ${what} in "${piece.text.slice(0, 100)}"`);
  for (const piece of texts) {
    const t = piece.text;
    if (ENDONYMS.has(t)) continue;
    for (const key of t.match(/\b[a-zA-Z]+(?:\.[a-zA-Z0-9_]+)+\b/g) ?? []) if (keys.has(key)) say(piece, `the key ${key}`);
    const han = t.match(HAN) ?? [];
    const kana = t.match(KANA) ?? [];
    const hangul = t.match(HANGUL) ?? [];
    if (lang === 'en' || lang === 'es') {
      if (han.length || kana.length || hangul.length) say(piece, 'Han, kana or Hangul');
    } else if (lang === 'ko') {
      if (han.length || kana.length) say(piece, 'Han or kana');
    } else {
      if (hangul.length) say(piece, 'Hangul');
      if (lang !== 'ja' && kana.length) say(piece, 'kana');
      const strange = [...han, ...kana].filter((c) => !own.chars.has(c));
      if (strange.length) say(piece, `characters no ${lang} text has (${[...new Set(strange)].join('')})`);
    }
    if (lang !== 'en') {
      const stray = languageWords(t).filter((w) => !own.words.has(w) && !data.has(w) && !TECHNICAL.has(w));
      if (stray.length) say(piece, `the words ${[...new Set(stray)].join(', ')}`);
    }
  }
  return faults;
}

// The languages' own names (the language menu writes each in itself) and their locales.
const ENDONYMS = new Set(['简体中文', 'English', '繁體中文', '日本語', '한국어', 'Español']);
const LOCALES = { zh: 'zh-CN', 'zh-TW': 'zh-TW', ja: 'ja-JP', ko: 'ko-KR', es: 'es-ES', en: 'en-US' };

/** What the browser writes for a language on its own: dates, times (上午, 下午, p. m.) and relative times. */
function localeTexts(locale) {
  const out = [];
  for (let m = 0; m < 12; m++) {
    for (const h of [3, 15]) {
      const d = new Date(2026, m, 10, h, 5);
      out.push(d.toLocaleString(locale), d.toLocaleDateString(locale, { weekday: 'long', month: 'long', day: 'numeric' }));
    }
  }
  const rel = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  for (const unit of ['second', 'minute', 'hour', 'day', 'week', 'month', 'year']) out.push(rel.format(-3, unit), rel.format(3, unit), rel.format(-1, unit));
  return out.join('\n');
}

function dictionaries() {
  const dict = {};
  const keys = new Set();
  for (const lang of LANGS) {
    const entries = dictionary(lang);
    const all = Object.values(entries).join('\n') + '\n' + localeTexts(LOCALES[lang]);
    dict[lang] = { chars: new Set([...(all.match(HAN) ?? []), ...(all.match(KANA) ?? [])]), words: new Set(words(all)) };
    for (const k of Object.keys(entries)) keys.add(k);
  }
  return { dict, keys };
}

/** Registers the walk of each language in `langs` as a test of its own. */
export function testLanguages(langs) {
  for (const lang of langs) {
    test(`languages: every screen in ${lang} shows no word of another language`, async (t) => {
      const { node } = t;
      const { dict, keys } = dictionaries();
      const hub = await startStandinHub({ staticDir: dist });
      const repo = makeWorkspace();
      const faults = [];
      try {
        englishHub(hub.store);
        // The node's own sample chats are Chinese: they go, an English workspace comes.
        for (const p of (await node.request('GET', '/api/v1/projects')).body.data) {
          const chats = (await node.request('GET', '/api/v1/sessions', { headers: { 'X-Project-Id': p.id } })).body.data;
          for (const c of chats) await node.request('DELETE', `/api/v1/sessions/${c.sessionId}`, { headers: { 'X-Project-Id': p.id } });
        }
        await seedConsole(node, 'screens', repo);
        const data = dataWords(hub.store, new Set());
        dataWords((await node.request('GET', '/api/v1/projects')).body, data);
        for (const f of ['readme.md', 'plants.md', 'src/main.ts']) dataWords([f, fs.readFileSync(path.join(repo, f), 'utf8')], data);
        dataWords([repo, 'Start the planner', 'Plan the beds', 'Which beds get sun?', 'The south beds.', 'Water schedule', 'Make a watering plan', 'Working on it.', 'Runs a shell command', 'run_shell', 'ls -la'], data);
        const visit = async (page, name) => {
          for (const line of foreignWords(lang, await textsOnPage(page), { dict, keys, data })) faults.push(`${name}: ${line}`);
        };
        await walkHub({ browser: t.browser, hub, lang, visit });
        await walkConsole({ ...t, lang, projectId: 'screens', visit });
      } finally {
        await hub.stop();
        fs.rmSync(repo, { recursive: true, force: true });
      }
      assertEqual([...new Set(faults)], [], `words of another language in ${lang}`);
    });
  }
}
