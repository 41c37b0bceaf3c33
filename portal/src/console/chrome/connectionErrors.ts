import { errorMessageOf } from '../../i18n/errorText';

// Which failures of a node call mean "the connection is down" (the console then shows its reconnect state
// instead of the message) and which mean "this device's clock is wrong" (the gateway refuses the signed
// command). The texts are those the node client, the gateway client and the browser produce.

const NETWORK_PATTERNS = [
  '网关连接',
  '等待网关连接就绪',
  '客户端已关闭',
  '指令超时',
  'SSE 连接',
  '连接超时',
  '连接中断',
  'Failed to fetch',
  'NetworkError',
  'ERR_NETWORK',
  'ECONN',
  'socket hang up',
  'network error',
].map((p) => p.toLowerCase());

/** The message of an error or error-like object, else the value as text ("" for null). */
export function errorMessage(value: unknown): string {
  return errorMessageOf(value);
}

/** The value's non-empty text `code`, else null. */
export function errorCode(value: unknown): string | null {
  const code = value && typeof value === 'object' ? (value as { code?: unknown }).code : undefined;
  return typeof code === 'string' && code !== '' ? code : null;
}

export function isNetworkError(value: unknown): boolean {
  const message = errorMessage(value).toLowerCase();
  return NETWORK_PATTERNS.some((p) => message.includes(p));
}

const CLOCK_SKEW_MESSAGE = /时间戳越界|请检查[\s\S]*时钟|clock\s+skew/i;

export function isClockSkewError(value: unknown, code?: string | null): boolean {
  if (code === 'clock_skew' || errorCode(value) === 'clock_skew') return true;
  return CLOCK_SKEW_MESSAGE.test(errorMessage(value));
}

/** The fallback for a connection failure (its raw text means nothing to the user), else the message. */
export function networkErrorText(value: unknown, fallback: string): string {
  return isNetworkError(value) ? fallback : errorMessage(value);
}
