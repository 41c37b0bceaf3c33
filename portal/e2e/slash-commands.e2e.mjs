// Every slash command the composer offers, typed into the console a user opens (the local console route
// with the desktop globals), each checked for what it does: a request to the stand-in node, a result box, a
// dialog, a new chat in the route. Run in the wide and the narrow layout. The command list is read from the
// composer's own table, so a command added there without a check here fails the test.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const shots = path.resolve(here, '../test-results/slash-commands');
fs.mkdirSync(shots, { recursive: true });

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const chatUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`;
const TAB = '.cq-tab-content:not([hidden])';
const INPUT = `${TAB} .cq-rich-input`;
const RESULT = `${TAB} .cq-cmd-result`;
const ERROR = `${TAB} .cq-rich-composer .cq-err-text`;

/** The commands and their aliases, in the composer's table order. */
function offeredCommands() {
  const source = fs.readFileSync(path.resolve(here, '../src/console/composer/slashCommands.ts'), 'utf8');
  const rows = [...source.matchAll(/\{\s*name: '([^']+)',\s*aliases: \[([^\]]*)\]/g)];
  assert(rows.length > 0, 'no commands found in slashCommands.ts');
  return rows.map(([, name, aliases]) => ({ name, aliases: [...aliases.matchAll(/'([^']+)'/g)].map((m) => m[1]) }));
}

const requests = async (node, method, suffix) =>
  (await node.request('GET', '/__standin/requests')).body.data.filter((r) => r.method === method && r.path.endsWith(suffix));
const forgetRequests = (node) => node.request('DELETE', '/__standin/requests');
const stateOf = async (node, sessionId) => (await node.request('GET', `/api/v1/sessions/${sessionId}/state`, { headers })).body.data;

async function openConsole({ baseUrl, node, browser }, sessionId, options) {
  const b = await browser(options);
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(chatUrl(baseUrl, sessionId));
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.waitForSelector(`${TAB} [data-testid="chat-view"]`);
  await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  await page.waitForSelector(INPUT);
  return page;
}

/**
 * Types into the composer as a user does and presses Enter `enters` times. Two Enters run a command that
 * takes an argument without one: the first completes the name (the palette then closes), the second runs it.
 */
async function type(page, text, enters = 1) {
  await page.click(INPUT);
  await page.keyboard.type(text);
  for (let i = 0; i < enters; i++) {
    if (i > 0) await page.waitForSelector(`${TAB} .cq-slash-palette`, { state: 'detached' });
    await page.keyboard.press('Enter');
  }
}

const inputText = (page) => page.textContent(INPUT);
const resultText = async (page) => (await page.waitForSelector(RESULT)).textContent();

async function closeResult(page) {
  await page.click(`${RESULT} .cq-cmd-result-head button`);
  await page.waitForSelector(RESULT, { state: 'detached' });
}

/** A command that answers with the result box: its text, the box closed again and the input empty. */
async function resultOf(page, until, text, enters = 1) {
  await type(page, text, enters);
  const shown = await resultText(page);
  await until(`${text} clears the input`, async () => (await inputText(page)) === '');
  await closeResult(page);
  return shown;
}

/** A turn that takes its time, so that a command can stop it. */
async function startSlowTurn(page, node, sessionId, until) {
  await type(page, '慢慢做 [slow] [noask]');
  await until('the turn runs', async () => (await stateOf(node, sessionId)).status === 'running');
  await page.waitForSelector(`${TAB} [data-action="interrupt"]`);
}

/** What each command does, checked through the page and the stand-in node. Every name and alias is run. */
const checks = {
  async '/help'({ page, until }, typed) {
    const text = await resultOf(page, until, typed);
    for (const { name } of offeredCommands()) assert(text.includes(name), `${typed} lists ${name}: ${text}`);
  },

  async '/sessions'({ page, node, until }, typed) {
    await forgetRequests(node);
    const text = await resultOf(page, until, typed);
    assert((await requests(node, 'GET', '/api/v1/sessions')).length > 0, 'the chats were asked for');
    assert(text.includes('命令测试') && text.includes('[completed]'), `the chat list: ${text}`);
  },

  async '/tools'({ page, node, until }, typed) {
    const tools = (await node.request('GET', '/api/v1/tools', { headers })).body.data;
    await forgetRequests(node);
    const text = await resultOf(page, until, typed);
    assert((await requests(node, 'GET', '/api/v1/tools')).length > 0, 'the tools were asked for');
    for (const tool of tools) assert(text.includes(tool.name), `${tool.name} in ${text}`);
  },

  async '/mcp'({ page, node, until }, typed) {
    const servers = (await node.request('GET', '/api/v1/mcp', { headers })).body.data;
    await forgetRequests(node);
    const text = await resultOf(page, until, typed);
    assert((await requests(node, 'GET', '/api/v1/mcp')).length > 0, 'the servers were asked for');
    for (const server of servers) assert(text.includes(`${server.name}  (${server.type})`), `${server.name} in ${text}`);
  },

  async '/models'({ page, until }, typed) {
    const text = await resultOf(page, until, typed);
    assert(text.includes('veyra-chat') && text.includes('veyra-embed'), `the models: ${text}`);
  },

  async '/model'({ page, node, until, sessionId }, typed) {
    // Enter completes the name to "/model " (it takes an argument); Enter again runs it bare: the list.
    const text = await resultOf(page, until, typed, 2);
    assert(text.includes('veyra-reasoner'), `the models: ${text}`);
    await forgetRequests(node);
    await type(page, `${typed} veyra-reasoner`);
    await until('the model reached the node', async () => (await stateOf(node, sessionId)).model === 'veyra-reasoner');
    assertEqual((await requests(node, 'PATCH', `/sessions/${sessionId}/llm`)).map((r) => r.body), [{ model: 'veyra-reasoner' }], 'the change sent');
    await until('the model shown', async () => (await page.inputValue(`${TAB} .cq-model-select`)) === 'veyra-reasoner');
  },

  async '/connect'({ page, node, until, sessionId }, typed) {
    const text = await resultOf(page, until, typed, 2);
    assert(text.includes('builtin') && text.includes('work  Work'), `the configurations: ${text}`);

    await forgetRequests(node);
    await type(page, `${typed} work w-2`);
    await until('the provider reached the node', async () => {
      const s = await stateOf(node, sessionId);
      return s.providerId === 'work' && s.model === 'w-2';
    });
    assertEqual((await requests(node, 'PATCH', `/sessions/${sessionId}/llm`)).map((r) => r.body), [{ providerId: 'work', model: 'w-2' }], 'the change sent');
    await until('the provider shown', async () => (await page.inputValue(`${TAB} .cq-provider-select`)) === 'work');
    assert((await resultText(page)).includes('Work · w-2'), 'the chosen configuration told');
    await closeResult(page);

    // "project" returns the chat to the project's own configuration.
    await type(page, `${typed} project`);
    await until('back to the project configuration', async () => (await stateOf(node, sessionId)).providerId === null);
    await until('the project configuration shown', async () => (await page.inputValue(`${TAB} .cq-provider-select`)) === '');
    await closeResult(page);
  },

  async '/rename'({ page, node, until, sessionId }, typed) {
    await type(page, `${typed} 路线图`);
    await until('the name on the node', async () => (await stateOf(node, sessionId)).name === '路线图');
    await page.waitForSelector(`${TAB} .cq-chat-name:has-text("路线图")`);
    // The wide layout shows the chat's tab and its entry in the chat list: both follow.
    if (page.viewportSize().width > 720) {
      await page.waitForSelector(`.cq-tab[data-tab-id="s:${sessionId}"] .cq-tab-title:has-text("路线图")`);
      await page.waitForSelector(`.cq-session-item[data-session-id="${sessionId}"]:has-text("路线图")`);
    }
    await page.screenshot({ path: path.join(shots, `${page.viewportSize().width}-rename.png`) });

    // Without a name it asks for one.
    await type(page, typed, 2);
    await page.waitForSelector('.cq-modal-prompt textarea');
    await page.fill('.cq-modal-prompt textarea', '命令测试');
    await page.click('.cq-modal-prompt .modal-actions button:last-child');
    await page.waitForSelector('.cq-modal-prompt', { state: 'detached' });
    await until('the name given in the dialog', async () => (await stateOf(node, sessionId)).name === '命令测试');
    await page.waitForSelector(`${TAB} .cq-chat-name:has-text("命令测试")`);
  },

  async '/settings'({ page, until }, typed) {
    await type(page, typed);
    await page.waitForSelector('[role="dialog"].cq-ni-dialog [data-tab="settings"]');
    await until(`${typed} clears the input`, async () => (await inputText(page)) === '');
    await page.screenshot({ path: path.join(shots, `${page.viewportSize().width}-settings.png`) });
    await page.keyboard.press('Escape');
    await page.waitForSelector('[role="dialog"]', { state: 'detached' });
  },

  async '/projects'({ page, until }, typed) {
    await type(page, typed);
    const dialog = await page.waitForSelector('[role="dialog"].cq-project-manager');
    await until(`${typed} clears the input`, async () => (await inputText(page)) === '');
    const listed = await dialog.$$eval('[data-project-id]', (items) => items.map((i) => i.dataset.projectId));
    assert(listed.includes(P) && listed.includes('p_second'), `the projects listed: ${listed}`);
    assert((await dialog.textContent()).includes('第二个工作区'), 'the second project by its name');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[role="dialog"]', { state: 'detached' });
  },

  async '/interrupt'({ page, node, until, sessionId }, typed) {
    await startSlowTurn(page, node, sessionId, until);
    await forgetRequests(node);
    await type(page, typed);
    await until('the turn stopped', async () => (await stateOf(node, sessionId)).status === 'interrupted');
    await page.waitForSelector(`${TAB} [data-action="interrupt"]`, { state: 'detached' });
    assertEqual((await requests(node, 'POST', `/sessions/${sessionId}/interrupt`)).length, 1, 'one interrupt sent');
    assertEqual((await requests(node, 'POST', `/sessions/${sessionId}/turns`)).length, 0, 'the command was not sent as a message');
  },

  async '/resume'({ page, node, until, sessionId }, typed) {
    // While the agent waits for an approval (or a question), it goes on without the user's word.
    await type(page, '整理一下工作区');
    await page.waitForSelector(`${TAB} .cq-approval`);
    await forgetRequests(node);
    await type(page, typed);
    await page.waitForSelector(`${TAB} .cq-approval`, { state: 'detached' });
    assert((await requests(node, 'POST', `/sessions/${sessionId}/resume`)).length === 1, 'one resume sent');
    for (;;) {
      const status = await until('the turn goes on', async () => {
        const now = (await stateOf(node, sessionId)).status;
        return now === 'running' ? null : now;
      });
      if (status === 'completed') break;
      assert(status === 'waiting_question' || status === 'waiting_approval', `status after resuming: ${status}`);
      await type(page, typed);
      await until('the wait ended', async () => (await stateOf(node, sessionId)).status !== status);
    }

    // After an interruption, the turn is taken up again.
    await startSlowTurn(page, node, sessionId, until);
    await page.click(`${TAB} [data-action="interrupt"]`);
    await until('the turn stopped', async () => (await stateOf(node, sessionId)).status === 'interrupted');
    await forgetRequests(node);
    await type(page, typed);
    await until('the turn went on', async () => (await requests(node, 'POST', `/sessions/${sessionId}/resume`)).length === 1);
    await until('the turn completed', async () => (await stateOf(node, sessionId)).status === 'completed');
    await page.waitForSelector(`${TAB} .cq-row[data-kind="turnEnd"][data-status="completed"]`);
  },

  async '/new'({ page, node, until, sessionId }, typed) {
    const next = await newChatFrom(page, node, until, sessionId, typed);
    // The new chat is in use from here on: a message makes it no longer empty, so "/clear" makes another.
    await type(page, '你好 [plain]');
    await until('the new chat answered', async () => (await stateOf(node, next)).status === 'completed');
    return next;
  },

  async '/clear'({ page, node, until, sessionId }, typed) {
    return newChatFrom(page, node, until, sessionId, typed);
  },
};

/** Runs a new-chat command in chat `from`: another chat opens, empty, in the route and the tab strip. */
async function newChatFrom(page, node, until, from, typed) {
  await type(page, typed);
  const next = await until(`${typed} opens another chat`, async () => {
    const id = decodeURIComponent(new URL(page.url()).pathname.split('/s/')[1] ?? '');
    return id && id !== from ? id : null;
  });
  await page.waitForSelector(`.cq-tab-content[data-tab-id="s:${next}"]:not([hidden]) [data-testid="chat-view"]`);
  await page.waitForSelector(`${TAB} .cq-chat-empty`);
  const listed = (await node.request('GET', '/api/v1/sessions', { headers })).body.data;
  assert(listed.some((s) => s.sessionId === next), 'the new chat is on the node');
  return next;
}

/** Once a send failed for want of a key, the chat refuses messages; "/connect" still runs. */
async function withoutModel({ page, node, until, sessionId }) {
  await node.request('POST', '/__standin/faults', {
    body: { method: 'POST', path: `/api/v1/sessions/${sessionId}/turns`, status: 400, code: 'no_api_key', message: 'API key 未配置', times: 1 },
  });
  await type(page, '你好');
  await page.waitForSelector(`${TAB} .cq-model-guide`);
  await until('the text given back', async () => (await inputText(page)) === '你好');
  await page.fill(INPUT, '');
  await forgetRequests(node);
  await type(page, '再试一次');
  await page.waitForSelector(`${ERROR}:has-text("No model is available yet")`);
  assertEqual(await inputText(page), '再试一次', 'the refused text kept');
  await page.fill(INPUT, '');
  await type(page, '/connect work');
  await until('the provider reached the node', async () => (await stateOf(node, sessionId)).providerId === 'work');
  assertEqual((await requests(node, 'POST', `/sessions/${sessionId}/turns`)).length, 0, 'no message reached the node');
  await closeResult(page);
}

async function everyCommand(t, viewport, options = {}) {
  const { node, until } = t;
  const commands = offeredCommands();
  const missing = commands.filter((c) => !checks[c.name]).map((c) => c.name);
  assertEqual(missing, [], 'commands without a check');

  await node.request('PUT', '/api/v1/node/llm', {
    body: { providers: [{ id: 'work', name: 'Work', type: 'openai', model: 'w-1', models: ['w-1', 'w-2'], apiKey: 'k' }] },
  });
  const seeded = await node.request('POST', '/__standin/seed', {
    body: {
      projects: [{ id: 'p_second', name: '第二个工作区' }],
      sessions: [{ sessionId: 's_commands', name: '命令测试', turns: [{ input: '你好', reply: '你好，有什么可以帮你？' }] }],
    },
  });
  const sessionId = seeded.body.data.sessions[0];
  const page = await openConsole(t, sessionId, { viewport, ...options });
  const ctx = { page, node, until, sessionId };

  // "/" offers every command, in the table's order; Escape clears the text.
  await type(page, '/', 0);
  const offered = await page.$$eval(`${TAB} .cq-slash-palette li b`, (items) => items.map((b) => b.textContent));
  assertEqual(offered, commands.map((c) => c.name), 'the palette');
  await page.screenshot({ path: path.join(shots, `${viewport.width}-palette.png`) });
  await page.keyboard.press('Escape');
  await until('Escape clears', async () => (await inputText(page)) === '');

  // The arrows move through the palette, wrapping round, and keep the chosen entry in sight; Enter runs it.
  await page.keyboard.type('/');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowUp');
  const chosen = await page.$eval(`${TAB} .cq-slash-palette`, (list) => {
    const active = list.querySelector('.cq-active');
    const [a, l] = [active.getBoundingClientRect(), list.getBoundingClientRect()];
    return { name: active.querySelector('b').textContent, inSight: a.top >= l.top - 1 && a.bottom <= l.bottom + 1 };
  });
  assertEqual(chosen, { name: commands.at(-3).name, inSight: true }, 'the entry chosen with the arrows');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[role="dialog"].cq-project-manager');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[role="dialog"]', { state: 'detached' });

  // A name that is no command says so and keeps the text.
  await type(page, '/foo');
  const unknown = await (await page.waitForSelector(ERROR)).textContent();
  assertEqual(unknown, 'Unknown command: /foo (type /help to see the commands)', 'the unknown command');
  assertEqual(await inputText(page), '/foo', 'the text kept');
  await page.fill(INPUT, '');

  // So does a configuration that does not exist; nothing reaches the node.
  await forgetRequests(node);
  await type(page, '/connect nosuch');
  await page.waitForSelector(`${ERROR}:has-text(": nosuch")`);
  assertEqual(await inputText(page), '/connect nosuch', 'the text kept');
  assertEqual((await requests(node, 'PATCH', `/sessions/${sessionId}/llm`)).length, 0, 'nothing sent');
  await page.fill(INPUT, '');

  // Every command and every alias; the new-chat ones last, since they leave this chat.
  const last = new Set(['/new', '/clear']);
  const order = [...commands.filter((c) => !last.has(c.name)), ...commands.filter((c) => last.has(c.name))];
  let chat = sessionId;
  for (const command of order) {
    for (const typed of [command.name, ...command.aliases]) {
      const opened = await checks[command.name]({ ...ctx, sessionId: chat }, typed);
      if (typeof opened === 'string') chat = opened;
      await until(`no error after ${typed}`, async () => (await page.$(ERROR)) === null);
    }
  }
  await page.screenshot({ path: path.join(shots, `${viewport.width}-after.png`) });

  // The provider selector's last entry opens the model settings instead of choosing.
  const provider = await page.inputValue(`${TAB} .cq-provider-select`);
  await page.selectOption(`${TAB} .cq-provider-select`, '__open_llm_settings__');
  await page.waitForSelector('[role="dialog"].cq-ni-dialog [data-tab="settings"]');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[role="dialog"]', { state: 'detached' });
  assertEqual(await page.inputValue(`${TAB} .cq-provider-select`), provider, 'the provider shown after the settings');
  await withoutModel({ ...ctx, sessionId: chat });

  // The project list opens another project.
  await type(page, '/projects');
  await page.click('.cq-project-manager [data-project-id="p_second"] .cq-project-open');
  await page.waitForSelector('[role="dialog"]', { state: 'detached' });
  await until('the other project in the route', async () => new URL(page.url()).pathname.includes('/p/p_second'));
}

test('slash commands, wide layout: each one does what it says', (t) => everyCommand(t, { width: 1280, height: 820 }));

// The narrow run also takes the dark theme, so that its screenshots show both.
test('slash commands, narrow layout: each one does what it says', (t) => everyCommand(t, { width: 390, height: 844 }, { colorScheme: 'dark' }));
