import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SocketAdapter } from '../gateway/socket';
import { admitGateway, admittedSocket, GATEWAY_RELOAD_KEY } from './gatewayAdmission';

const GW = 'ws://127.0.0.2:7001/gateway';
const HUB = 'http://127.0.0.1:7000';

afterEach(() => sessionStorage.clear());

function fakeSocket() {
  const handlers: Record<string, Array<(x?: unknown) => void>> = { open: [], message: [], close: [], error: [] };
  const socket: SocketAdapter & { fire: (e: string, x?: unknown) => void } = {
    send: vi.fn(),
    close: vi.fn(),
    onOpen: (h) => handlers.open.push(h),
    onMessage: (h) => handlers.message.push(h as (x?: unknown) => void),
    onClose: (h) => handlers.close.push(h as (x?: unknown) => void),
    onError: (h) => handlers.error.push(h),
    fire: (e, x) => handlers[e].forEach((h) => h(x)),
  };
  return socket;
}

describe('admitting a gateway the Hub named', () => {
  it('tells the desktop the gateway and its Hub, and opens when the page may already reach it', async () => {
    const invoke = vi.fn(async () => false);
    const reload = vi.fn();
    expect(await admitGateway(GW, HUB, { invoke, reload })).toBe(true);
    expect(invoke).toHaveBeenCalledWith('admit_hub_gateway', { hub: HUB, url: GW });
    expect(reload).not.toHaveBeenCalled();
  });

  it('reloads the page once for a gateway its policy lacks; a second time it opens rather than loop', async () => {
    const invoke = vi.fn(async () => true);
    const reload = vi.fn();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await admitGateway(GW, HUB, { invoke, reload })).toBe(false);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(GATEWAY_RELOAD_KEY + 'ws://127.0.0.2:7001')).toBe('1');
    expect(await admitGateway(GW, HUB, { invoke, reload })).toBe(true);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('opens when the desktop refuses or does not know the command: the engine decides', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const reload = vi.fn();
    for (const invoke of [vi.fn(async () => Promise.reject(new Error('Command admit_hub_gateway not found'))), vi.fn(async () => null)])
      expect(await admitGateway(GW, HUB, { invoke, reload })).toBe(true);
    expect(reload).not.toHaveBeenCalled();
  });
});

describe('a socket that opens once admitted', () => {
  it('hands the handlers registered meanwhile to the real socket', async () => {
    const real = fakeSocket();
    const open = vi.fn(() => real);
    const opened = vi.fn();
    const socket = admittedSocket(GW, HUB, open, { invoke: async () => false });
    socket.onOpen(opened);
    expect(open).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(open).toHaveBeenCalledWith(GW));
    real.fire('open');
    expect(opened).toHaveBeenCalledTimes(1);
    socket.send(new Uint8Array([1]));
    expect(real.send).toHaveBeenCalledTimes(1);
  });

  it('never opens while the page reloads, nor once closed', async () => {
    const open = vi.fn(() => fakeSocket());
    admittedSocket(GW, HUB, open, { invoke: async () => true, reload: vi.fn() });
    const closedEarly = admittedSocket(GW, HUB, open, { invoke: async () => false });
    closedEarly.close();
    await new Promise((r) => setTimeout(r, 10));
    expect(open).not.toHaveBeenCalled();
  });

  it('a socket that cannot be made reports an error and a close', async () => {
    const events: string[] = [];
    const socket = admittedSocket(GW, HUB, () => {
      throw new Error('no WebSocket');
    }, { invoke: async () => false });
    socket.onError(() => events.push('error'));
    socket.onClose((info) => events.push('close ' + info.code));
    await vi.waitFor(() => expect(events).toEqual(['error', 'close 1006']));
  });
});
