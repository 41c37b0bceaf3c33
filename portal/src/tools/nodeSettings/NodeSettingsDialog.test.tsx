import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node/types';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { NodeSettingsDialog } from './NodeSettingsDialog';

// A node with a provider from its environment, one with a stored key, and the built-in model.
const LLM = {
  providers: [
    { id: 'env', name: 'Env', type: 'openai', global: true, hasApiKey: true, model: 'gpt-4o' },
    { id: 'p_stored', name: 'Mine', type: 'deepseek', baseURL: 'https://x/v1', model: 'deepseek-flash', hasApiKey: true, timeoutMs: 30000 },
    { id: 'builtin', name: '', type: 'builtin', builtin: true, hasApiKey: true, model: 'veyra-chat' },
  ],
  defaultProviderId: 'p_stored',
};

function fakeNode() {
  const client = {
    getNodeLlm: vi.fn(async () => structuredClone(LLM)),
    listProjects: vi.fn(async () => []),
    updateNodeLlm: vi.fn(async (_settings: unknown) => ({})),
    nodeLlmModels: vi.fn(async () => ({ models: ['m1', 'm2'], nonChat: [] })),
    listMcp: vi.fn(async () => [
      { name: 'files', type: 'builtin', builtin: 'files', editable: false, removable: false, readonlyReason: '平台内置' },
      { name: 'gh', type: 'stdio', command: 'npx gh', env: { TOKEN: 't' } },
    ]),
    updateMcp: vi.fn(async () => ({})),
    testMcp: vi.fn(async () => ({ ok: true, tools: [{}, {}] })),
    listTools: vi.fn(async () => []),
  };
  return { client, node: client as unknown as NodeClient };
}

const card = (id: string) => document.querySelector(`[data-provider="${id}"]`) as HTMLElement;
const sentSettings = (client: ReturnType<typeof fakeNode>['client']) => client.updateNodeLlm.mock.calls.at(-1)![0] as any;

afterEach(cleanup);

describe('NodeSettingsDialog models', () => {
  it('saves every row but the global one, and a key only when one was typed', async () => {
    const { client, node } = fakeNode();
    const onLlmChanged = vi.fn();
    render(<NodeSettingsDialog client={node} initialSection="llm" onLlmChanged={onLlmChanged} />);
    await screen.findByText(L.nsGlobalHint);
    // The global row has no controls of its own.
    expect(within(card('env')).queryByRole('button', { name: L.delete })).toBeNull();
    expect(within(card('env')).queryByText(L.nsSetDefault)).toBeNull();

    // A new custom provider gets a typed key and a time-out of 2.4 s.
    fireEvent.click(document.querySelector('[data-preset="custom"]')!);
    const added = [...document.querySelectorAll<HTMLElement>('[data-provider]')].at(-1)!;
    fireEvent.change(within(added).getByPlaceholderText('sk-xxxxxxxxxxxxxxxx'), { target: { value: '  sk-new  ' } });
    fireEvent.change(added.querySelector('input[name="timeout"]')!, { target: { value: '2.4' } });
    fireEvent.click(screen.getByRole('button', { name: L.save }));

    await waitFor(() => expect(client.updateNodeLlm).toHaveBeenCalledTimes(1));
    const sent = sentSettings(client);
    expect(sent.providers.map((p: any) => p.id)).toEqual(['p_stored', 'builtin', added.dataset.provider]);
    expect(sent.providers[0]).not.toHaveProperty('apiKey');
    expect(sent.providers[0]).toMatchObject({ timeoutMs: 30000, apiMode: null, reasoningEffort: null, noApiKey: false });
    expect(sent.providers[2]).toMatchObject({ apiKey: 'sk-new', type: 'custom', timeoutMs: 2000 });
    expect(sent.defaultProviderId).toBe('p_stored');
    await screen.findByText(L.configSaved);
    expect(onLlmChanged).toHaveBeenCalled();

    // The sent key now counts as stored: a second save sends no key at all.
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await waitFor(() => expect(client.updateNodeLlm).toHaveBeenCalledTimes(2));
    expect(sentSettings(client).providers.some((p: any) => 'apiKey' in p)).toBe(false);
  });

  it('hands the default on when the default row is deleted, and a model fetch sends no stored key', async () => {
    const { client, node } = fakeNode();
    render(<NodeSettingsDialog client={node} initialSection="llm" />);
    await screen.findByText(L.nsGlobalHint);
    fireEvent.click(within(card('p_stored')).getByRole('button', { name: /Mine/ }));
    fireEvent.click(within(card('p_stored')).getByRole('button', { name: L.configRefresh }));
    await waitFor(() => expect(client.nodeLlmModels).toHaveBeenCalledWith({ baseURL: 'https://x/v1', providerId: 'p_stored' }));
    await screen.findByText(`${L.configRefresh} ✓ 2`);
    // The row's own model stays although the node did not list it.
    expect((card('p_stored').querySelector('input[name="model"]') as HTMLInputElement).value).toBe('deepseek-flash');

    fireEvent.click(within(card('p_stored')).getByRole('button', { name: L.delete }));
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await waitFor(() => expect(client.updateNodeLlm).toHaveBeenCalled());
    // The first remaining row takes over, a global one included: it is never sent, but may be the default.
    expect(sentSettings(client)).toMatchObject({ defaultProviderId: 'env' });
    expect(sentSettings(client).providers.map((p: any) => p.id)).toEqual(['builtin']);
  });

  // The heads are drawn apart from the section: each still follows its own row and acts on it.
  it('shows a typed model in its card head, and a head\'s buttons act on their own row', async () => {
    const { client, node } = fakeNode();
    render(<NodeSettingsDialog client={node} initialSection="llm" />);
    await screen.findByText(L.nsGlobalHint);
    const toggle = within(card('p_stored')).getByRole('button', { name: /Mine/ });
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    // Typing reaches the row (and its head) once it rests.
    fireEvent.change(card('p_stored').querySelector('input[name="model"]')!, { target: { value: 'deepseek-pro' } });
    await waitFor(() => expect(card('p_stored').querySelector('.cq-ns-card-model')!.textContent).toBe('deepseek-pro'));
    expect(card('builtin').querySelector('.cq-ns-card-model')!.textContent).toBe('veyra-chat');
    // The fields drawn apart from the model still follow their own parts of the row; typing still held when
    // the form closes reaches the row all the same.
    fireEvent.click(within(card('p_stored')).getByRole('button', { name: L.nsKeyReplace }));
    fireEvent.change(card('p_stored').querySelector('input[name="apiKey"]')!, { target: { value: 'sk-other' } });
    fireEvent.change(card('p_stored').querySelector('input[name="providerName"]')!, { target: { value: 'Mine too' } });
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(within(card('p_stored')).getByRole('button', { name: /Mine too/ })).toBe(toggle);

    fireEvent.click(within(card('builtin')).getByRole('button', { name: L.nsSetDefault }));
    expect(within(card('p_stored')).getByRole('button', { name: L.nsSetDefault })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await waitFor(() => expect(client.updateNodeLlm).toHaveBeenCalled());
    expect(sentSettings(client)).toMatchObject({ defaultProviderId: 'builtin' });
    expect(sentSettings(client).providers.find((p: any) => p.id === 'p_stored')).toMatchObject({ model: 'deepseek-pro', name: 'Mine too', apiKey: 'sk-other' });
  });
});

describe('NodeSettingsDialog guided form', () => {
  it('shows the model section alone and takes a typed model as a chosen chip', async () => {
    const { client, node } = fakeNode();
    render(<NodeSettingsDialog client={node} sections={['llm']} hideNav providerForm="guide" />);
    await screen.findByText(L.nsGlobalHint);
    expect(document.querySelector('.cq-ns-nav')).toBeNull();
    fireEvent.click(document.querySelector('[data-preset="moonshot"]')!);
    const added = [...document.querySelectorAll<HTMLElement>('[data-provider]')].at(-1)!;
    // The preset's model is not among the row's models yet: there is nothing to choose from.
    expect(within(added).getByText(L.nsModelPickEmpty)).toBeTruthy();
    const manual = within(added).getByPlaceholderText(L.nsModelManualPlaceholder);
    fireEvent.change(manual, { target: { value: ' kimi-k2 ' } });
    fireEvent.keyDown(manual, { key: 'Enter' });
    expect((within(added).getByRole('radio', { name: 'kimi-k2' }) as HTMLInputElement).checked).toBe(true);
    expect((manual as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await waitFor(() => expect(client.updateNodeLlm).toHaveBeenCalled());
    expect(sentSettings(client).providers.at(-1)).toMatchObject({ type: 'moonshot', model: 'kimi-k2', models: ['kimi-k2'] });
  });
});

describe('NodeSettingsDialog MCP', () => {
  it('tests a server, refuses a faulty save, and sends only the editable servers', async () => {
    const { client, node } = fakeNode();
    render(<NodeSettingsDialog client={node} projectId="p1" initialSection="mcp" />);
    await screen.findByText('平台内置');
    const gh = document.querySelector('[data-mcp="gh"]') as HTMLElement;
    fireEvent.click(within(gh).getByRole('button', { name: L.nsMcpTest }));
    await within(gh).findByText(L.nsMcpTestOk.replace('{tools}', '2'));
    expect(client.testMcp).toHaveBeenCalledWith('p1', { name: 'gh', type: 'stdio', enabled: true, command: 'npx gh', env: { TOKEN: 't' } });

    fireEvent.click(screen.getByRole('button', { name: L.nsMcpAdd }));
    const fresh = [...document.querySelectorAll<HTMLElement>('.cq-mcp-card')].at(-1)!;
    fireEvent.change(fresh.querySelector('input[name="mcpName"]')!, { target: { value: 'gh' } });
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await screen.findByText(`${L.nsMcpDuplicated}: gh`);
    expect(client.updateMcp).not.toHaveBeenCalled();

    fireEvent.change(fresh.querySelector('input[name="mcpName"]')!, { target: { value: 'web' } });
    fireEvent.change(fresh.querySelector('select[name="mcpType"]')!, { target: { value: 'http' } });
    fireEvent.change(fresh.querySelector('input[name="mcpUrl"]')!, { target: { value: 'https://mcp.example/mcp' } });
    fireEvent.change(fresh.querySelector('textarea[name="mcpHeaders"]')!, { target: { value: 'Authorization=Bearer 1' } });
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await screen.findByText(L.configSaved);
    expect(client.updateMcp).toHaveBeenCalledWith('p1', [
      { name: 'gh', type: 'stdio', enabled: true, command: 'npx gh', env: { TOKEN: 't' } },
      { name: 'web', type: 'http', enabled: true, url: 'https://mcp.example/mcp', headers: { Authorization: 'Bearer 1' } },
    ]);
    expect(client.listMcp).toHaveBeenCalledTimes(2);
  });

  it('takes "Saved" away at the first change after the save, a removal included, but not for a test run', async () => {
    const { node } = fakeNode();
    render(<NodeSettingsDialog client={node} projectId="p1" initialSection="mcp" />);
    await screen.findByText('平台内置');
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await screen.findByText(L.configSaved);
    const gh = () => document.querySelector('[data-mcp="gh"]') as HTMLElement;
    fireEvent.click(within(gh()).getByRole('button', { name: L.nsMcpTest }));
    await within(gh()).findByText(L.nsMcpTestOk.replace('{tools}', '2'));
    expect(screen.getByText(L.configSaved)).toBeTruthy();

    fireEvent.click(within(gh()).getByRole('button', { name: L.delete }));
    await waitFor(() => expect(screen.queryByText(L.configSaved)).toBeNull());
    expect(document.querySelector('[data-mcp="gh"]')).toBeNull();
  });
});
