import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import * as api from '../../lib/hub/adminApi';
import { HubError } from '../../lib/hub/request';
import { saveHubSession } from '../../lib/hub/session';
import { navigate } from '../../context/router';
import { AdminPage } from './AdminPage';
import type { AdminOrder, AdminOverview, AdminUserDetail, AdminUserRow, AuditEntry } from './adminTypes';

// The console through its own route on a fake Hub client: which tab a path opens, the overview's figures,
// the paged lists' queries and pager, and the account view's actions and dialogs.

vi.mock('../../lib/hub/adminApi', async (importOriginal) => {
  const real = await importOriginal<Record<string, unknown>>();
  return Object.fromEntries(Object.keys(real).map((k) => [k, typeof real[k] === 'function' ? vi.fn() : real[k]]));
});
// Another area's card inside the account view; it has its own tests.
vi.mock('./wallet/UserWalletPanel', () => ({ UserWalletPanel: () => null }));

const m = vi.mocked(api);

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 8; i++) await Promise.resolve();
  });

async function open(path: string) {
  window.history.replaceState(null, '', path);
  render(
    <I18nProvider>
      <AdminPage />
    </I18nProvider>,
  );
  await settle();
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const dialog = () => screen.getByRole('dialog');
const confirmButton = () => within(dialog()).getAllByRole('button').at(-1) as HTMLButtonElement;

function pick(selectTitle: string, option: string) {
  fireEvent.click(screen.getByRole('combobox', { name: selectTitle }));
  fireEvent.click(screen.getByRole('option', { name: option }));
}

const overview = (over: Partial<AdminOverview> = {}): AdminOverview => ({
  users: { total: 12, newLast7d: 4, disabled: 2, deleted: 3 },
  nodes: { online: 3, total: 7 },
  orders: { total: 9, revenue30dCents: 1250, revenueCents: 99900, byProvider: [{ provider: 'wechat', amount: 5000, count: 2 }] },
  usage: { calls: 42, input: 1_234_567, output: 4_560, costUsd: 1.5 },
  ...over,
});

const row = (id: string, over: Partial<AdminUserRow> = {}): AdminUserRow => ({
  id,
  nickname: null,
  email: id + '@x.test',
  phone: null,
  plan: 'free',
  planExpiresAt: null,
  role: 'user',
  status: 'active',
  nodeCount: 0,
  onlineCount: 0,
  ordersCount: 0,
  paidCents: 0,
  createdAt: '2026-01-01T00:00:00Z',
  ...over,
});

const order = (id: string, status: string, over: Partial<AdminOrder> = {}): AdminOrder => ({
  id,
  userId: 'u_a',
  user: { email: 'a@x.test', phone: null },
  plan: 'pro',
  period: 'yearly',
  amount: 9900,
  provider: 'alipay',
  status,
  createdAt: '2026-01-01T00:00:00Z',
  paidAt: status === 'created' ? null : '2026-01-02T00:00:00Z',
  ...over,
});

const detail = (over: Partial<AdminUserRow> = {}, more: Partial<AdminUserDetail> = {}): AdminUserDetail => ({
  summary: row('u_a', { nickname: 'Ann', ...over }),
  subscription: null,
  usage: { total: { calls: 0, input: 0, output: 0, costUsd: 0 } },
  fleets: [
    { id: 'f_un', name: 'Ungrouped', nodeCount: 1, ungrouped: true },
    { id: 'f_lab', name: 'Lab', nodeCount: 1 },
  ],
  nodes: [{ nodeId: 'n_1', label: '', state: { online: true, platform: 'linux', lastSeen: null } }],
  orders: [order('o_new', 'created'), order('o_paid', 'paid'), order('o_back', 'refunded')],
  ...more,
});

beforeEach(() => {
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  for (const fn of Object.values(m)) if (typeof fn === 'function' && 'mockReset' in fn) (fn as ReturnType<typeof vi.fn>).mockReset();
  m.adminGetOverview.mockResolvedValue(overview());
  m.adminListUsers.mockResolvedValue({ items: [], total: 0 });
  m.adminListOrders.mockResolvedValue({ items: [], total: 0 });
  m.adminListAudit.mockResolvedValue({ entries: [], total: 0 });
  m.adminListRegisterAttempts.mockResolvedValue({ entries: [], total: 0 });
});
afterEach(cleanup);

describe('frame', () => {
  it.each([
    ['/admin', 'Overview', 'overview'],
    ['/admin/overview', 'Overview', 'overview'],
    ['/admin/nothing', null, 'overview'],
    ['/admin/users', 'Users', 'users'],
    ['/admin/orders', 'Orders', 'orders'],
    ['/admin/register', 'Registration log', 'register'],
    ['/admin/audit', 'Audit log', 'audit'],
  ])('%s marks %s and shows the %s body', async (path, active, body) => {
    await open(path);
    const selected = screen.getAllByRole('tab').filter((t) => t.getAttribute('aria-selected') === 'true');
    expect(selected.map((t) => t.textContent)).toEqual(active ? [active] : []);
    if (body === 'overview') expect(document.querySelector('.ws-summary')).not.toBeNull();
    else expect(document.querySelector(`[data-tab="${body}"]`)).not.toBeNull();
  });

  it('lists eight tabs in order; a click goes to the tab\'s path', async () => {
    await open('/admin');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      'Overview', 'Users', 'Registration log', 'Orders', 'Audit log', 'Node billing', 'Finance', 'Site settings',
    ]);
    fireEvent.click(screen.getByRole('tab', { name: 'Orders' }));
    await settle();
    expect(window.location.pathname).toBe('/admin/orders');
    expect(m.adminListOrders).toHaveBeenCalled();
  });

  it('the tab row is one Tab stop walked by the arrows, Home and End; an unknown tab leaves the first one as the stop', async () => {
    await open('/admin/nothing');
    const stops = () => screen.getAllByRole('tab').filter((t) => t.tabIndex === 0).map((t) => t.textContent);
    expect(stops()).toEqual(['Overview']);
    screen.getByRole('tab', { name: 'Overview' }).focus();
    for (const [key, name, path] of [
      ['ArrowRight', 'Users', '/admin/users'],
      ['End', 'Site settings', '/admin/site'],
      ['ArrowRight', 'Overview', '/admin'],
      ['ArrowLeft', 'Site settings', '/admin/site'],
      ['Home', 'Overview', '/admin'],
    ] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      await settle();
      expect([window.location.pathname, document.activeElement?.textContent, stops()]).toEqual([path, name, [name]]);
    }
  });

  it('opens the account view for the decoded id of the third segment', async () => {
    m.adminGetUser.mockResolvedValue(detail());
    await open('/admin/users/u%20a');
    expect(m.adminGetUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u a');
  });
});

describe('overview', () => {
  it('shows the four figures with blocked accounts summed, channels and usage', async () => {
    await open('/admin');
    const tile = (k: string) => document.querySelector(`[data-tile="${k}"]`)!.textContent;
    expect(tile('users')).toContain('New in 7 days: 4 · Disabled: 5');
    expect(tile('nodes')).toContain('3/7');
    expect(tile('orders')).toContain('Revenue, last 30 days: ¥12.50');
    expect(tile('revenue')).toContain('¥999.00');
    expect(tile('revenue')).toContain('Total cost: $1.50');
    expect(screen.getByText('¥50.00 · 2')).toBeTruthy();
    expect(screen.getByText('1.23M / 4.6K')).toBeTruthy();
    fireEvent.click(document.querySelector('[data-tile="orders"]')!);
    expect(window.location.pathname).toBe('/admin/orders');
  });

  it('without usage or channels it shows no cost line and "No data" twice', async () => {
    m.adminGetOverview.mockResolvedValue(overview({ usage: null, orders: { total: 0, revenue30dCents: 0, revenueCents: 0, byProvider: [] } }));
    await open('/admin');
    expect(document.querySelector('[data-tile="revenue"] .ws-stat-sub')).toBeNull();
    expect(screen.getAllByText('No data')).toHaveLength(2);
  });

  it('a failed first load shows only its error; no token sends nothing', async () => {
    m.adminGetOverview.mockRejectedValue(new HubError('nope', { code: 'forbidden', status: 403 }));
    await open('/admin');
    expect(screen.getByText('System administrator permission required')).toBeTruthy();
    expect(document.querySelector('.ws-summary')).toBeNull();
    cleanup();
    localStorage.clear();
    m.adminGetOverview.mockClear();
    await open('/admin');
    expect(m.adminGetOverview).not.toHaveBeenCalled();
    expect(screen.getByRole('status')).toBeTruthy();
  });
});

describe('paged lists', () => {
  it.each([
    [0, 'Page 1 / 1 · 0 items', true],
    [50, 'Page 1 / 1 · 50 items', true],
    [51, 'Page 1 / 2 · 51 items', false],
  ])('a total of %s shows "%s"', async (total, text, nextDisabled) => {
    m.adminListOrders.mockResolvedValue({ items: [], total });
    await open('/admin/orders');
    expect(screen.getByText(text)).toBeTruthy();
    expect([button('Prev').disabled, button('Next').disabled]).toEqual([true, nextDisabled]);
  });

  it('the users search commits its trimmed text on Enter or the button and returns to the first page', async () => {
    m.adminListUsers.mockResolvedValue({ items: [row('u_a')], total: 120 });
    await open('/admin/users');
    expect(m.adminListUsers).toHaveBeenLastCalledWith('http://hub.test', 'tok', { q: '', status: '', plan: '', withUsage: true, limit: 50, offset: 0 });
    fireEvent.click(button('Next'));
    await settle();
    expect(m.adminListUsers).toHaveBeenLastCalledWith('http://hub.test', 'tok', expect.objectContaining({ offset: 50 }));
    const search = screen.getByPlaceholderText('Search email / phone / ID');
    fireEvent.change(search, { target: { value: '  ann ' } });
    await settle();
    expect(m.adminListUsers).toHaveBeenCalledTimes(2); // typing alone asks nothing
    fireEvent.keyDown(search, { key: 'Enter' });
    await settle();
    expect(m.adminListUsers).toHaveBeenLastCalledWith('http://hub.test', 'tok', expect.objectContaining({ q: 'ann', offset: 0 }));
    pick('Status', 'Disabled');
    await settle();
    expect(m.adminListUsers).toHaveBeenLastCalledWith('http://hub.test', 'tok', expect.objectContaining({ q: 'ann', status: 'disabled', offset: 0 }));
  });

  it('a failed load keeps the rows and shows its error above the filters', async () => {
    m.adminListUsers.mockResolvedValueOnce({ items: [row('u_a')], total: 1 });
    m.adminListUsers.mockRejectedValueOnce(new Error('boom'));
    await open('/admin/users');
    pick('Plan', 'Pro');
    await settle();
    expect(screen.getByText('boom')).toBeTruthy();
    expect(screen.getByText('u_a@x.test')).toBeTruthy();
  });

  it('only the newest answer is applied when an older one arrives late', async () => {
    const slow = deferred<{ entries: AuditEntry[]; total: number }>();
    m.adminListAudit.mockReturnValueOnce(slow.promise);
    m.adminListAudit.mockResolvedValueOnce({ entries: [{ ts: 't2', action: 'admin_user_disabled' }], total: 1 });
    await open('/admin/audit');
    fireEvent.change(screen.getByPlaceholderText('Filter by action (e.g. admin_user_disabled)'), { target: { value: 'admin_user' } });
    await settle();
    slow.resolve({ entries: [{ ts: 't1', action: 'stale_action' }], total: 9 });
    await settle();
    expect(screen.getByText('admin_user_disabled')).toBeTruthy();
    expect(screen.queryByText('stale_action')).toBeNull();
    expect(screen.getByText('1 item')).toBeTruthy();
  });

  it('the audit filters act live on the page shown; Enter goes back to the first page', async () => {
    m.adminListAudit.mockResolvedValue({ entries: [{ ts: 't', action: 'a', userPhone: '138', userNickname: 'Ann', userId: 'u1' }], total: 500 });
    await open('/admin/audit');
    fireEvent.click(button('Next'));
    await settle();
    fireEvent.click(button('Next'));
    await settle();
    const actor = screen.getByPlaceholderText('Filter by actor ID');
    fireEvent.change(actor, { target: { value: ' u1 ' } });
    await settle();
    expect(m.adminListAudit).toHaveBeenLastCalledWith('http://hub.test', 'tok', { action: undefined, userId: 'u1', limit: 50, offset: 100 });
    fireEvent.keyDown(actor, { key: 'Enter' });
    await settle();
    expect(m.adminListAudit).toHaveBeenLastCalledWith('http://hub.test', 'tok', { action: undefined, userId: 'u1', limit: 50, offset: 0 });
    expect(screen.getByText('138(Ann)').getAttribute('title')).toBe('u1');
    expect(document.querySelector('.admin-detail-cell')!.textContent).toBe('{}');
  });

  it('the registration log sends the outcome as a flag and shows a phone under the e-mail', async () => {
    m.adminListRegisterAttempts.mockResolvedValue({
      entries: [
        { id: 'r1', ts: 'x', source: 'auto_login', email: 'a@x.test', phone: '139', success: false, errorCode: 'sms_code_invalid', errorMessage: 'bad code', ip: '1.2.3.4', userAgent: 'UA' },
        { id: 'r2', ts: 'x', source: 'form', email: null, phone: '137', success: true },
      ],
      total: 2,
    });
    await open('/admin/register');
    pick('Result', 'Failed');
    await settle();
    expect(m.adminListRegisterAttempts).toHaveBeenLastCalledWith('http://hub.test', 'tok', { q: undefined, success: false, limit: 50, offset: 0 });
    pick('Result', 'All results');
    await settle();
    expect(m.adminListRegisterAttempts).toHaveBeenLastCalledWith('http://hub.test', 'tok', { q: undefined, success: undefined, limit: 50, offset: 0 });
    expect(screen.getByText('139')).toBeTruthy();
    expect(screen.getAllByText('137')).toHaveLength(1);
    expect(screen.getByText('Auto sign-up (SMS login)')).toBeTruthy();
    expect(screen.getByText('1.2.3.4').getAttribute('title')).toBe('UA');
  });
});

describe('users table actions', () => {
  it('disabling asks first, keeps its yes-button off while the call runs, then closes and reloads', async () => {
    m.adminListUsers.mockResolvedValue({ items: [row('u_a')], total: 1 });
    const call = deferred<unknown>();
    m.adminDisableUser.mockReturnValue(call.promise);
    await open('/admin/users');
    fireEvent.click(button('Disable'));
    expect(window.location.pathname).toBe('/admin/users'); // the row did not open
    expect(within(dialog()).getByText('Disable · u_a@x.test')).toBeTruthy();
    fireEvent.click(confirmButton());
    await settle();
    expect(confirmButton().disabled).toBe(true);
    fireEvent.click(confirmButton());
    expect(m.adminDisableUser).toHaveBeenCalledTimes(1);
    call.resolve(null);
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(m.adminListUsers).toHaveBeenCalledTimes(2);
  });

  it('a refused enable leaves its dialog open with the error above the filters', async () => {
    m.adminListUsers.mockResolvedValue({ items: [row('u_a', { status: 'deleted' })], total: 1 });
    m.adminEnableUser.mockRejectedValue(new HubError('x', { code: 'last_admin', status: 409 }));
    await open('/admin/users');
    fireEvent.click(button('Enable / restore'));
    fireEvent.click(confirmButton());
    await settle();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByText('Cannot remove the last active administrator')).toBeTruthy();
    expect(confirmButton().disabled).toBe(false);
  });

  it('a row opens its account', async () => {
    m.adminListUsers.mockResolvedValue({ items: [row('u/a')], total: 1 });
    m.adminGetUser.mockResolvedValue(detail());
    await open('/admin/users');
    fireEvent.click(screen.getByText('u/a@x.test'));
    await settle();
    expect(window.location.pathname).toBe('/admin/users/u%2Fa');
    expect(m.adminGetUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u/a');
  });
});

describe('account view', () => {
  it.each([
    ['active', 'user', ['Disable', 'Soft delete', 'Make admin']],
    ['disabled', 'user', ['Enable / restore', 'Soft delete', 'Make admin']],
    ['deleted', 'admin', ['Enable / restore', 'Revoke admin']],
  ])('a %s %s offers %j', async (status, role, offered) => {
    m.adminGetUser.mockResolvedValue(detail({ status, role }));
    await open('/admin/users/u_a');
    const actions = [...document.querySelectorAll('.admin-actions button')].map((b) => b.textContent);
    expect(actions).toEqual([...offered, 'Notify', 'Reset password']);
  });

  it('shows groups, nodes and orders with the actions each row allows', async () => {
    m.adminGetUser.mockResolvedValue(detail());
    await open('/admin/users/u_a');
    expect(screen.getAllByRole('button', { name: 'Delete' })).toHaveLength(1); // not the ungrouped group
    expect(screen.getByRole('button', { name: 'Mark paid' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Mark refunded' })).toBeTruthy();
    expect(screen.getAllByText('Pro/year')).toHaveLength(3);
    expect(screen.getByText('No data')).toBeTruthy(); // no calls yet
    expect(screen.getByText('Never expires')).toBeTruthy();
    fireEvent.click(button('Remove'));
    expect(within(dialog()).getByText('Remove node "n_1" from Hub? Its local runtime is unaffected.')).toBeTruthy();
  });

  it('revoking the role asks in danger style, granting it does not', async () => {
    m.adminGetUser.mockResolvedValue(detail({ role: 'admin' }));
    await open('/admin/users/u_a');
    fireEvent.click(button('Revoke admin'));
    expect(confirmButton().className).toContain('cq-danger');
    cleanup();
    m.adminGetUser.mockResolvedValue(detail({ role: 'user' }));
    await open('/admin/users/u_a');
    fireEvent.click(button('Make admin'));
    expect(confirmButton().className).toContain('cq-primary');
  });

  it('a confirmed action holds every button while it runs, then notes success and loads again', async () => {
    m.adminGetUser.mockResolvedValue(detail());
    const call = deferred<unknown>();
    m.adminMarkOrder.mockReturnValue(call.promise);
    await open('/admin/users/u_a');
    fireEvent.click(button('Mark paid'));
    fireEvent.click(confirmButton());
    await settle();
    expect(confirmButton().disabled).toBe(true);
    expect(button('Disable').disabled).toBe(true);
    call.resolve(null);
    await settle();
    expect(m.adminMarkOrder).toHaveBeenCalledWith('http://hub.test', 'tok', 'o_new', { status: 'paid' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Order updated')).toBeTruthy();
    expect(m.adminGetUser).toHaveBeenCalledTimes(2);
    expect(button('Disable').disabled).toBe(false);
  });

  it('a refused action closes its dialog and shows the error under the head without reloading', async () => {
    m.adminGetUser.mockResolvedValue(detail({ role: 'admin' }));
    m.adminSetUserRole.mockRejectedValue(new HubError('x', { code: 'last_admin', status: 409 }));
    await open('/admin/users/u_a');
    fireEvent.click(button('Revoke admin'));
    fireEvent.click(confirmButton());
    await settle();
    expect(m.adminSetUserRole).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a', 'user');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Cannot remove the last active administrator')).toBeTruthy();
    expect(m.adminGetUser).toHaveBeenCalledTimes(1);
  });

  it('while the route moves to another account, actions act on the account still shown', async () => {
    const b = deferred<AdminUserDetail>();
    m.adminGetUser.mockImplementation((async (_base: string, _token: string, id: string) =>
      id === 'u_b' ? b.promise : detail()) as typeof m.adminGetUser);
    m.adminDisableUser.mockResolvedValue(null);
    m.adminDeleteUser.mockResolvedValue(null);
    await open('/admin/users/u_a');
    // Asked about A before the move; B arrives while the question is open.
    fireEvent.click(button('Soft delete'));
    await act(async () => navigate('/admin/users/u_b'));
    await settle();
    expect(document.querySelector('.admin-detail-head h2')?.textContent).toBe('Ann · u_a@x.test');
    fireEvent.click(confirmButton());
    await settle();
    expect(m.adminDeleteUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a');
    // Asked while A is still on screen, B not yet loaded.
    fireEvent.click(button('Disable'));
    fireEvent.click(confirmButton());
    await settle();
    expect(m.adminDisableUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a');
    await act(async () => b.resolve(detail({ ...row('u_b'), nickname: 'Bo' })));
    await settle();
    expect(document.querySelector('.admin-detail-head h2')?.textContent).toBe('Bo · u_b@x.test');
    fireEvent.click(button('Disable'));
    fireEvent.click(confirmButton());
    await settle();
    expect(m.adminDisableUser).toHaveBeenLastCalledWith('http://hub.test', 'tok', 'u_b');
  });
});

describe('account dialogs', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  async function editPlan(over: Partial<AdminUserRow>) {
    m.adminGetUser.mockResolvedValue(detail(over));
    m.adminUpdateUser.mockResolvedValue(null);
    await open('/admin/users/u_a');
    fireEvent.click(button('Edit plan'));
    return dialog().querySelector('input[type="date"]') as HTMLInputElement;
  }

  it('starts from the stored plan and date; free disables the date and clears the expiry', async () => {
    const date = await editPlan({ plan: 'pro', planExpiresAt: '2026-05-01T15:59:59.000Z' });
    expect(date.value).toBe('2026-05-01');
    pick('Plan', 'Free');
    expect(date.disabled).toBe(true);
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await settle();
    expect(m.adminUpdateUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a', { plan: 'free', planExpiresAt: null });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Plan updated')).toBeTruthy();
    expect(m.adminGetUser).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['2025-03-31', '2025-03-31T15:59:59.000Z'],
    ['', null],
  ])('a paid plan until %j saves %s (browser at UTC+8)', async (value, iso) => {
    process.env.TZ = 'Asia/Shanghai';
    const date = await editPlan({ plan: 'free' });
    pick('Plan', 'Team');
    fireEvent.change(date, { target: { value } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await settle();
    expect(m.adminUpdateUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a', { plan: 'team', planExpiresAt: iso });
  });

  it('a failed save keeps the dialog open with its error', async () => {
    await editPlan({ plan: 'pro' });
    m.adminUpdateUser.mockRejectedValue(new Error('plan refused'));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await settle();
    expect(within(dialog()).getByText('plan refused')).toBeTruthy();
    expect(within(dialog()).getByRole('button', { name: 'Save' })).toHaveProperty('disabled', false);
  });

  it('a notification needs a title; an empty body is left out', async () => {
    m.adminGetUser.mockResolvedValue(detail());
    m.adminNotifyUser.mockResolvedValue(null);
    await open('/admin/users/u_a');
    fireEvent.click(button('Notify'));
    const [title, body] = [dialog().querySelector('input')!, dialog().querySelector('textarea')!];
    const send = within(dialog()).getByRole('button', { name: 'Notify' }) as HTMLButtonElement;
    fireEvent.change(title, { target: { value: '   ' } });
    expect(send.disabled).toBe(true);
    fireEvent.change(title, { target: { value: ' Hello ' } });
    fireEvent.change(body, { target: { value: '   ' } });
    fireEvent.click(send);
    await settle();
    expect(m.adminNotifyUser).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a', { title: 'Hello' });
    expect(screen.getByText('Notification sent')).toBeTruthy();
    expect(m.adminGetUser).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['12345', '12345', 'Password must be at least 6 characters'],
    ['123456', '123457', 'Passwords do not match'],
  ])('password %j / %j is refused before any request', async (first, second, message) => {
    m.adminGetUser.mockResolvedValue(detail());
    await open('/admin/users/u_a');
    fireEvent.click(button('Reset password'));
    const [a, b] = [...dialog().querySelectorAll('input[type="password"]')];
    fireEvent.change(a, { target: { value: first } });
    fireEvent.change(b, { target: { value: second } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await settle();
    expect(within(dialog()).getByText(message)).toBeTruthy();
    expect(m.adminSetUserPassword).not.toHaveBeenCalled();
  });

  it('a matching password of six characters or more is sent as typed', async () => {
    m.adminGetUser.mockResolvedValue(detail());
    m.adminSetUserPassword.mockResolvedValue(null);
    await open('/admin/users/u_a');
    fireEvent.click(button('Reset password'));
    for (const input of dialog().querySelectorAll('input[type="password"]')) fireEvent.change(input, { target: { value: ' pass 1 ' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await settle();
    expect(m.adminSetUserPassword).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_a', ' pass 1 ');
    expect(screen.getByText('Password reset — the user can now sign in with the new password')).toBeTruthy();
  });
});

describe('orders', () => {
  it('a user-less order links its user id; marking closes the question at once, then reloads', async () => {
    m.adminListOrders.mockResolvedValue({ items: [order('o_1', 'paid', { user: null, userId: 'u_z' }), order('o_2', 'refunded')], total: 2 });
    const call = deferred<unknown>();
    m.adminMarkOrder.mockReturnValue(call.promise);
    await open('/admin/orders');
    expect(screen.getAllByRole('button', { name: /Mark/ })).toHaveLength(1);
    fireEvent.click(button('Mark refunded'));
    expect(within(dialog()).getByText(/NOT rolled back/)).toBeTruthy();
    expect(confirmButton().className).toContain('cq-danger');
    fireEvent.click(confirmButton());
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(button('Mark refunded').disabled).toBe(true);
    call.resolve(null);
    await settle();
    expect(m.adminMarkOrder).toHaveBeenCalledWith('http://hub.test', 'tok', 'o_1', { status: 'refunded' });
    expect(m.adminListOrders).toHaveBeenCalledTimes(2);
    const link = screen.getByText('u_z');
    expect(link.getAttribute('title')).toBe('u_z');
    fireEvent.click(link);
    expect(window.location.pathname).toBe('/admin/users/u_z');
  });

  it('the filters go into the query and return to the first page', async () => {
    await open('/admin/orders');
    pick('Channel', 'WeChat Pay');
    await settle();
    fireEvent.change(document.querySelector('[data-filter="from"]')!, { target: { value: '2026-01-01' } });
    await settle();
    const search = screen.getByPlaceholderText('Search order ID / user');
    fireEvent.change(search, { target: { value: ' o_1 ' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    await settle();
    expect(m.adminListOrders).toHaveBeenLastCalledWith('http://hub.test', 'tok', {
      q: 'o_1', status: '', provider: 'wechat', from: '2026-01-01', to: '', limit: 50, offset: 0,
    });
  });
});
