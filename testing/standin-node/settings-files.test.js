import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startStandinNode } from './index.js';

// What a user set up on the node is there again after the node restarts; a reset forgets it.
test('providers, projects and MCP servers survive a restart; keys never reach the files', async () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-settings-'));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-folder-'));
  let node = await startStandinNode({ dataDir });
  try {
    const api = (method, p, body, headers) => node.request(method, p, { body, headers });
    const providers = [{ id: 'p_custom1', name: 'Mine', type: 'custom', baseURL: 'https://llm.example/v1', model: 'standin-chat', apiKey: 'sk-secret', timeoutMs: 2000 }];
    assert.equal((await api('PUT', '/api/v1/node/llm', { providers, defaultProviderId: 'p_custom1' })).status, 200);
    const project = (await api('POST', '/api/v1/projects', { name: 'Site', workspaceRoot: folder })).body.data;
    const servers = [{ name: 'web', type: 'http', url: 'https://mcp.example/mcp', headers: { A: '1' }, enabled: true }];
    assert.equal((await api('PUT', '/api/v1/mcp', { servers }, { 'X-Project-Id': project.id })).status, 200);
    assert.equal((await api('DELETE', '/api/v1/projects/desktop')).status, 200);
    for (const f of ['node-llm.json', 'projects.json']) {
      assert.doesNotMatch(fs.readFileSync(path.join(dataDir, f), 'utf8'), /sk-secret/, f);
    }

    await node.stop();
    node = await startStandinNode({ dataDir });
    const llm = (await api('GET', '/api/v1/node/llm')).body.data;
    assert.equal(llm.defaultProviderId, 'p_custom1');
    assert.deepEqual(
      llm.providers.map((p) => [p.id, p.hasApiKey, p.timeoutMs ?? null, 'apiKey' in p]),
      [['builtin', true, null, false], ['p_custom1', true, 2000, false]],
    );
    const projects = (await api('GET', '/api/v1/projects')).body.data;
    assert.deepEqual(projects.map((p) => [p.id, p.name, p.workspaceRoot]), [[project.id, 'Site', project.workspaceRoot]]);
    const mcp = (await api('GET', '/api/v1/mcp', undefined, { 'X-Project-Id': project.id })).body.data;
    assert.deepEqual(mcp.map((s) => s.name), ['files', 'web']);

    await api('POST', '/__standin/reset', {}, undefined);
    assert.equal(fs.existsSync(path.join(dataDir, 'projects.json')), false);
    assert.deepEqual((await api('GET', '/api/v1/projects')).body.data.map((p) => p.id), ['desktop']);
  } finally {
    await node.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
