import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { NodeApiError } from '../../lib/node/errors';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { consoleKeys } from '../frame/storageKeys';
import { OnboardingDialog, type OnboardingDialogProps } from './OnboardingDialog';
import { hostedSummary } from './hostedStep';

const BUILTIN = { id: 'builtin', builtin: true, name: 'Veyra', model: 'veyra-chat', hasApiKey: true };

function fakeClient(overrides: Record<string, unknown> = {}) {
  return {
    descriptor: { id: 'n1' },
    refreshBuiltinLlm: vi.fn(async () => ({ ok: true, reason: '', view: { providers: [BUILTIN] } })),
    getLlmBalance: vi.fn(async () => ({ available: 42.5, currency: 'CNY', topupUrl: 'https://pay.example/top', reason: '' })),
    getNodeLlm: vi.fn(async () => ({ providers: [{ id: 'own', hasApiKey: false }] })),
    ...overrides,
  } as unknown as NodeClient;
}

function setup(extra: Partial<OnboardingDialogProps> = {}) {
  const props: OnboardingDialogProps = {
    client: fakeClient(),
    clientId: 'n1',
    cloudLoggedIn: false,
    modelReady: false,
    onOpenLogin: vi.fn(),
    onOpenLlmSettings: vi.fn(),
    onDone: vi.fn(),
    ...extra,
  };
  const view = render(<OnboardingDialog {...props} />);
  const step = () => screen.getByTestId('onboarding').getAttribute('data-step');
  return { props, view, step };
}

const pending = () => localStorage.getItem(consoleKeys.onboardCloud('n1'));

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('onboarding choice', () => {
  it('hosted while signed out: remembers the choice and opens the sign-in; signed in later it starts at the hosted step', async () => {
    const { props, step } = setup();
    fireEvent.click(screen.getByRole('button', { name: L.onboardContinueLogin }));
    expect(pending()).toBe('1');
    expect(props.onOpenLogin).toHaveBeenCalled();
    expect(step()).toBe('choice');
    cleanup();

    setup({ cloudLoggedIn: true });
    await screen.findByText('Veyra · veyra-chat');
    expect(screen.getByText('¥42.50')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: L.onboardStart }));
    expect(pending()).toBeNull();
  });

  it('without a sign-in handler says so and goes straight to the hosted step', async () => {
    const { step } = setup({ onOpenLogin: undefined });
    expect(screen.getByText(L.onboardNoLogin)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: L.onboardContinueLogin }));
    expect(step()).toBe('hosted');
  });

  it('own key: counts the keyed providers, finishes only with one, and cancel goes back', async () => {
    let keyed = false;
    const client = fakeClient({ getNodeLlm: vi.fn(async () => ({ providers: [{ id: 'own', hasApiKey: keyed }] })) });
    const { props, step, view } = setup({ client, llmCheckKey: 0 });
    fireEvent.click(screen.getByRole('radio', { name: new RegExp(L.onboardOwn) }));
    fireEvent.click(screen.getByRole('button', { name: L.onboardContinue }));
    expect(step()).toBe('own');
    const finish = () => screen.getByRole('button', { name: L.onboardFinish }) as HTMLButtonElement;
    await waitFor(() => expect(client.getNodeLlm).toHaveBeenCalled());
    expect(finish().disabled).toBe(true);
    expect(finish().title).toBe(L.onboardSaveFirst);
    fireEvent.click(screen.getByRole('button', { name: /0/ }));
    expect(props.onOpenLlmSettings).toHaveBeenCalled();

    keyed = true;
    view.rerender(<OnboardingDialog {...props} llmCheckKey={1} />);
    await waitFor(() => expect(finish().disabled).toBe(false));
    fireEvent.click(finish());
    expect(props.onDone).toHaveBeenCalled();
  });
});

describe('hosted step', () => {
  it('a node answering 404 is too old: the reason shows, starting is refused, the own key stays offered', async () => {
    const outdated = () => Promise.reject(new NodeApiError(404, 'not_found', 'unknown route'));
    const client = fakeClient({ refreshBuiltinLlm: vi.fn(outdated), getLlmBalance: vi.fn(outdated) });
    const { step } = setup({ client, cloudLoggedIn: true });
    fireEvent.click(screen.getByRole('button', { name: L.onboardContinue }));
    await screen.findAllByText(L.onboardNodeOutdated);
    expect((screen.getByRole('button', { name: L.onboardStart }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: L.onboardUseOwn }));
    expect(step()).toBe('own');
  });

  it('opens only an http(s) top-up page, in a window without a way back', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    setup({ cloudLoggedIn: true, modelReady: true });
    fireEvent.click(screen.getByRole('button', { name: L.onboardContinue }));
    fireEvent.click(await screen.findByRole('button', { name: L.onboardTopup }));
    expect(open).toHaveBeenCalledWith('https://pay.example/top', '_blank', 'noopener,noreferrer');
  });

  it.each([
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    [' HTTPS://pay.example/x ', 'HTTPS://pay.example/x'],
  ])('top-up address %j → %j', (url, want) => {
    const ok = { status: 'fulfilled' as const, value: { ok: true, view: { providers: [BUILTIN] } } };
    expect(hostedSummary(ok, { status: 'fulfilled', value: { available: 1, topupUrl: url } }, L).topupUrl).toBe(want);
  });

  it.each([
    ['no built-in provider: the refresh reason', { ok: true, reason: 'region closed', view: { providers: [] } }, { available: 'x', reason: 'not signed in' }, 'region closed', '—', 'not signed in'],
    ['a balance in another currency is named, not shown as yuan', { ok: true, view: { providers: [BUILTIN] } }, { available: 3, currency: 'usd' }, null, '3.00 USD', null],
  ])('%s', (_name, refresh, balance, failure, amount, note) => {
    const s = hostedSummary({ status: 'fulfilled', value: refresh }, { status: 'fulfilled', value: balance }, L);
    expect([s.failure, s.amount ?? '—', s.balanceNote]).toEqual([failure, amount, note]);
  });
});
