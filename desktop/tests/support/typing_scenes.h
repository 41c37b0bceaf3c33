// Probe script shared by the typing test and the typing benchmark of the real program: it opens the fields a
// user types in most (the chat composer, the sign-in page's fields, the model provider form, the git commit
// box, the code editor of a file tab) the way a user reaches them (a file tab by its route), and types into them with real key events through the test's "xtest"
// command (see xtest_keys.h). Needs kProbePrelude and kNodeCallScript (page_probe.h) before it, and REPO, a
// git repository the commit box works in, defined by the test.
#pragma once

namespace vy::test_support {

// Each entry of `scenes` opens its place and resolves to the fields in typing order; `leave()`
// then closes dialogs in at most five rounds and resets the route, so another scene can follow.
// The loop after the table replaces every entry with a wrapper that first waits for the splash,
// and `open` holds the original function, so the wrapper does not call itself. The text shares one
// scope with the scripts put before it, so a top-level `const` repeating one of their names stops
// the whole probe from parsing. `sourceLines(2000)` builds 334 blocks of six, 2004 lines, and cuts
// them to 2000, so the last function stays unclosed after its second line.
inline constexpr const char* kTypingScenes = R"JS(
const TAB = '.cq-tab-content:not([hidden])';
// The composer's model settings entry opens the node information dialog on its settings tab.
const DIALOG = '[role="dialog"].cq-ni-dialog';
const visible = (sel) => [...document.querySelectorAll(sel)].find((el) => el.getClientRects().length > 0);
const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50))));

// A controlled field takes a value the way typing gives it: through the element's own setter and an event.
function setValue(el, value) {
  if (el.isContentEditable) {
    el.textContent = value;
  } else {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
      : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  }
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
}
const valueOf = (el) => (el.isContentEditable ? el.innerText.replace(/\n$/, '') : el.value);

// The middle of an element, in the page's pixels (the test turns them into the screen's).
function centre(el) {
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
}

// The composer of the chat `id`: the tab shown before the new chat's may still be on screen for a moment.
const composerOf = (id) => until('the composer', () => visible(`.cq-tab-content[data-tab-id="s:${CSS.escape(id)}"]:not([hidden]) .cq-rich-input`), 60000);

async function openChat() {
  const created = await call('POST', '/api/v1/sessions', {});
  location.hash = '/local/sessions/p/desktop/s/' + encodeURIComponent(created.sessionId);
  return composerOf(created.sessionId);
}

// The git panel of a project rooted in REPO, beside a chat of that project when `chat` names one; answers
// the commit box.
async function openGit(chat) {
  const project = 'typing-git';
  location.hash = '/local/git/p/' + project + (chat ? '/s/' + encodeURIComponent(chat) : '');
  // The git panel shows from the console's rail; the panel settings there put it on the rail first. Its button
  // can come a moment after the rail (once the project is known to be a repository): a switch already on is
  // left on, or the panel would leave the rail for good.
  await until('the console rail', () => visible('.cq-rail-settings'), 60000);
  if (!visible('.cq-rail-btn[data-panel="git"]')) {
    visible('.cq-rail-settings').click();
    const shown = await until('the git panel switch', () => visible('.cq-panel-settings input[data-panel="git"]'));
    if (!shown.checked) shown.click();
    visible('.cq-rail-settings').click();
  }
  const box = () => visible('[data-testid="git-message"]');
  // The route may have opened the panel already, its code still on its way: a click then would close it.
  const button = await until('the git rail button', () => visible('.cq-rail-btn[data-panel="git"]'));
  if (!box() && !button.classList.contains('cq-rail-active')) button.click();
  return until('the commit box', box, 60000);
}
const seedGitProject = () => call('POST', '/__standin/seed', { projects: [{ id: 'typing-git', name: 'Typing', workspaceRoot: REPO }] });

// A file of the default project written with `content` and opened in its tab: answers the code editor's text
// area once the file has loaded into it (editable). A large text's text area holds its first rows only.
async function openFile(path, content) {
  await call('PUT', '/api/v1/files/content', { path, content }, 'desktop');
  location.hash = '/local/files/p/desktop/f/' + path.split('/').map(encodeURIComponent).join('/');
  return until('the code editor of ' + path, () => {
    const area = visible('.fv-root .cq-code-input');
    return area && !area.readOnly && (area.value === content || (area.value !== '' && content.startsWith(area.value))) && area;
  }, 60000);
}

// A TypeScript source of `count` lines, in blocks of six (a function and a blank line).
function sourceLines(count) {
  const lines = [];
  for (let i = 0; lines.length < count; i++) {
    lines.push(`export function step${i}(input: number[]): number {`, `  let total = ${i};`,
      `  for (const value of input) total += value * ${(i % 7) + 1};`, `  return total; // step ${i}`, '}', '');
  }
  return lines.slice(0, count).join('\n') + '\n';
}
const LARGE_SOURCE = sourceLines(2000);

// Each scene answers its fields, in the order a user fills them.
const scenes = {
  async composer() {
    return [await openChat()];
  },
  async signIn() {
    location.hash = '/local';
    (await until('the top bar\'s sign-in button', () => visible('.topbar .guest-login'), 60000)).click();
    const hub = await until('the Hub address field', () => visible('[data-page="login"] input[name="hubUrl"]'));
    return [hub, visible('[data-page="login"] input[name="email"]'), visible('[data-page="login"] input[name="password"]')];
  },
  async provider() {
    await openChat();
    const select = await until('the provider select', () => visible(TAB + ' .cq-provider-select'));
    setValue(select, '__open_llm_settings__');
    (await until('the custom preset', () => visible(DIALOG + ' [data-preset="custom"]'))).click();
    const card = await until('the new provider\'s form', () => {
      const last = [...document.querySelectorAll(DIALOG + ' .cq-ns-card[data-provider]')].at(-1);
      return last && last.querySelector('input[name="apiKey"]') && last;
    });
    // The new form comes last in the dialog's list: a user scrolls to it before typing.
    card.scrollIntoView({ block: 'center' });
    await settle();
    const field = (name) => card.querySelector(`input[name="${name}"]`);
    return [field('providerName'), field('baseURL'), field('apiKey'), field('model') || field('manualModel')];
  },
  async commit() {
    await seedGitProject();
    return [await openGit(null)];
  },
  // The code editor on an empty TypeScript file, and on a 2,000-line one.
  async editor() {
    return [await openFile('typing/empty.ts', '')];
  },
  async editorLarge() {
    return [await openFile('typing/large.ts', LARGE_SOURCE)];
  },
  // A chat opened a moment ago, the project's git panel beside it: its composer, then the commit box.
  async chatAndCommit() {
    await seedGitProject();
    const created = await call('POST', '/api/v1/sessions', {}, 'typing-git');
    const commit = await openGit(created.sessionId);
    return [await composerOf(created.sessionId), commit];
  },
};
// The entry page's splash covers the app for its first 900 ms however soon the app is ready, and takes the
// clicks meant for what lies under it until it starts to fade: a user clicks what is on screen, so every
// scene starts once it has begun to go.
for (const [name, open] of Object.entries(scenes)) {
  scenes[name] = async () => {
    await until('the boot splash going', () => !document.querySelector('#vy-boot:not(.is-done)'), 60000);
    return open();
  };
}

// Leaves whatever a scene opened: dialogs closed (their typing dropped), the route back at the console.
async function leave() {
  for (let i = 0; i < 5 && document.querySelector('[role="dialog"]'); i++) {
    // A form with typed text asks before it closes: the typing is dropped.
    const discard = document.querySelector('.cq-modal-discard [data-action="discard"]');
    if (discard) {
      discard.click();
      await settle();
      continue;
    }
    document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await settle();
  }
  location.hash = '/local';
  await settle();
}
)JS";

}  // namespace vy::test_support
