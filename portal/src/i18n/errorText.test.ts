import { describe, expect, it } from 'vitest';
import { errorTextSource } from './errorText';

const known = new Set(['err.account_disabled', 'err.network', 'err.timeout', 'err.unauthorized', 'err.server', 'err.bad_response']);
const source = (e: unknown) => errorTextSource(e, (k) => known.has(k));
const coded = (code: string, message: string) => Object.assign(new Error(message), { code });

describe('errorTextSource', () => {
  it.each([
    [coded('account_disabled', 'whatever'), 'err.account_disabled'],
    [coded('no_such_code', 'Failed to fetch'), 'err.network'],
    [new TypeError('NetworkError when attempting to fetch resource.'), 'err.network'],
    [new Error('connect ECONNREFUSED 127.0.0.1:3001'), 'err.network'],
    [new Error('Request timed out'), 'err.timeout'],
    [new Error('HTTP 401'), 'err.unauthorized'],
    [new Error('token has expired'), 'err.unauthorized'],
    [new Error('HTTP 500'), 'err.server'],
    [new Error('Hub 响应非法（HTTP 503）'), 'err.server'],
    [{ message: 'Bad Gateway' }, 'err.server'],
    ['offline', 'err.network'],
  ])('%s → %s', (error, key) => {
    expect(source(error)).toEqual({ key });
  });

  it('passes any other message through unchanged', () => {
    expect(source(new Error('余额不足'))).toEqual({ message: '余额不足' });
    expect(source(coded('', 'Plain message'))).toEqual({ message: 'Plain message' });
    expect(source(42)).toEqual({ message: '42' });
    expect(source(null)).toEqual({ message: '' });
  });

  it("hands over the params of a failure the client words itself, which win over the message's class", () => {
    const notJson = Object.assign(new Error('Hub 响应非法（HTTP 503）'), { code: 'bad_response', params: { status: 503 } });
    expect(source(notJson)).toEqual({ key: 'err.bad_response', params: { status: 503 } });
  });
});
