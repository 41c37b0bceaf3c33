// The socket seam shared by every gateway client: a factory answers an adapter for a URL, so that tests
// and other hosts can supply their own transport.

import { isDesktopShell } from '../desktop/env';
import { admittedSocket } from '../desktop/gatewayAdmission';
import { getHubBaseUrl } from '../hub/session';

export interface SocketCloseInfo {
  code: number;
  reason: string;
}

export interface SocketAdapter {
  send(bytes: Uint8Array): void;
  close(): void;
  onOpen(handler: () => void): void;
  onMessage(handler: (bytes: Uint8Array) => void): void;
  onClose(handler: (info: SocketCloseInfo) => void): void;
  onError(handler: (error: unknown) => void): void;
}

export type SocketFactory = (url: string) => SocketAdapter;

const typeTag = (value: unknown) => Object.prototype.toString.call(value).slice(8, -1);

/** Turns what a socket delivers into bytes. Tags, not `instanceof`: buffers may come from another realm. */
export function toFrameBytes(value: unknown): Uint8Array {
  const tag = typeTag(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (tag === 'ArrayBuffer' || tag === 'SharedArrayBuffer') return new Uint8Array(value as ArrayBuffer);
  if (Array.isArray(value) && value.every((n) => Number.isInteger(n) && n >= 0 && n <= 255)) {
    return Uint8Array.from(value as number[]);
  }
  if (value !== null && typeof value === 'object' && 'data' in value) {
    const inner = (value as { data: unknown }).data;
    if (inner !== null && typeof inner === 'object' && !('data' in inner)) return toFrameBytes(inner);
  }
  throw new Error('不支持的帧数据类型: ' + tag);
}

/** In the desktop a gateway must first be admitted into the page's content policy (see gatewayAdmission). */
export function defaultSocketFactory(url: string): SocketAdapter {
  return isDesktopShell() ? admittedSocket(url, getHubBaseUrl(), browserSocketFactory) : browserSocketFactory(url);
}

/** The browser's own WebSocket. */
export function browserSocketFactory(url: string): SocketAdapter {
  const WS = (globalThis as { WebSocket?: typeof WebSocket }).WebSocket;
  if (typeof WS !== 'function') {
    throw new Error('当前环境没有全局 WebSocket。小程序请通过 GatewayCreds.socketFactory 注入 wx.connectSocket 适配器。');
  }
  const ws = new WS(url);
  ws.binaryType = 'arraybuffer';
  const errorHandlers: Array<(e: unknown) => void> = [];
  ws.addEventListener('error', (ev) => {
    for (const h of errorHandlers) h((ev as ErrorEvent).error ?? new Error('WebSocket error'));
  });
  return {
    send: (bytes) => ws.send(bytes),
    close: () => ws.close(),
    onOpen: (h) => ws.addEventListener('open', () => h()),
    onMessage: (h) =>
      ws.addEventListener('message', (ev) => {
        let bytes: Uint8Array;
        try {
          bytes = toFrameBytes(ev.data);
        } catch (e) {
          for (const eh of errorHandlers) eh(e);
          return;
        }
        h(bytes);
      }),
    onClose: (h) => ws.addEventListener('close', (ev) => h({ code: ev.code, reason: ev.reason })),
    onError: (h) => errorHandlers.push(h),
  };
}
