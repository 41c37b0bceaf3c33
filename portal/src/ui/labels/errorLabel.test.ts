import { afterEach, describe, expect, it, vi } from 'vitest';
import { en } from '../../i18n/en';
import { zh } from '../../i18n/zh';
import { CodedError } from '../../lib/codedError';
import { createNodeClient } from '../../lib/node';
import { commandFailure } from '../../lib/node/gateway/commandError';
import { createNodeRequest } from '../../lib/node/request';
import { buildConsoleLabels } from './consoleLabels';
import { errorLabel } from './errorLabel';

const EN = buildConsoleLabels((k) => en[k as keyof typeof en] ?? k, 'en');
const ZH = buildConsoleLabels((k) => zh[k as keyof typeof zh] ?? k, 'zh');

/** What `run` throws (or rejects with). */
async function thrown(run: () => unknown): Promise<unknown> {
  try {
    await run();
  } catch (e) {
    return e;
  }
  throw new Error('nothing thrown');
}

afterEach(() => vi.unstubAllGlobals());

describe('errorLabel', () => {
  it("words the client's own failures in the user's language, filled in; a node's words stay as sent", async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    const unreachable = await thrown(() => createNodeRequest('http://127.0.0.1:9', 'k')('/api/v1/info'));
    vi.stubGlobal('fetch', vi.fn(async () => new Response('<html>', { status: 200 })));
    const notJson = await thrown(() => createNodeRequest('http://127.0.0.1:9', 'k')('/api/v1/info'));
    const badMode = await thrown(() => createNodeClient({ descriptor: { id: 'n', mode: 'pigeon' } } as never));

    const cases: Array<[unknown, string, string]> = [
      [unreachable, 'Could not connect to http://127.0.0.1:9: Failed to fetch', '无法连接 http://127.0.0.1:9：Failed to fetch'],
      [notJson, 'The answer was not valid JSON (HTTP 200)', '响应不是合法 JSON（HTTP 200）'],
      [badMode, 'This kind of node connection is not supported: pigeon', '暂不支持的节点连接方式：pigeon'],
      [commandFailure('list_files', ''), 'The command failed (list_files)', '指令失败（list_files）'],
      [new CodedError('gateway_refused', '网关凭据已失效，请重新打开该节点'), 'The gateway credentials are no longer valid — please open the node again', '网关凭据已失效，请重新打开该节点'],
      // The node's own words, and a code this client has no words for, pass through.
      [commandFailure('list_files', 'permission denied'), 'permission denied', 'permission denied'],
      [Object.assign(new Error('no such file'), { code: 'not_found' }), 'no such file', 'no such file'],
      [new Error(''), EN.errUnknown, ZH.errUnknown],
    ];
    for (const [error, english, chinese] of cases) {
      expect(errorLabel(EN, error)).toBe(english);
      expect(errorLabel(ZH, error)).toBe(chinese);
    }
  });
});
