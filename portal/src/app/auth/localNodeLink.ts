// Linking the desktop's local node to the signed-in Hub account, so that it appears among the user's
// devices and receives the Hub's built-in model. Link failures never throw: they come back as a result
// that the frame shows as a link issue.

import { getLocalNode } from '../../lib/desktop';
import { createNodeClient, type NodeClientOptions } from '../../lib/node';
import { callNode, nodeEndpoint, nodeRefusal, readFleetStatus } from '../../lib/desktop/localNodeFleet';

export interface LinkResult {
  ok: boolean;
  /** Already linked to this Hub: nothing was sent. */
  skipped?: true;
  /** The node's refusal code. */
  code?: string;
  reason?: string;
}

/** Refusals about the plan or the balance: retrying on its own cannot help until the user acts. */
export const BLOCKING_LINK_CODES: readonly string[] = ['insufficient', 'plan_limit', 'subscription_required'];

/** A Hub URL trimmed and without trailing "/". */
export const normalizeHubUrl = (url: string): string => url.trim().replace(/\/+$/, '');

/** "接入失败：…" or "接入失败: …" loses its prefix; the rest says what went wrong. */
export const stripLinkPrefix = (message: string): string => message.replace(/^接入失败[：:]\s*/, '').trim();

const errorMessage = (e: unknown): string => (e instanceof Error ? e.message : String(e));

// Page-wide: the block outlives sign-out and sign-in until the user retries; lost on reload.
let block: { base: string; reason: string } | null = null;
// One automatic link per (Hub, token) at a time; later callers share it. Keyed so that a call for another
// Hub or account never receives the answer meant for the first one.
const inFlight = new Map<string, Promise<LinkResult>>();

export function forgetLinkBlock(): void {
  block = null;
}

export async function enrollLocalNode(
  base: string,
  headers: Record<string, string>,
  node: NodeClientOptions,
  hubUrl: string,
  hubToken: string,
): Promise<LinkResult> {
  let answer;
  try {
    answer = await callNode(base, headers, 'POST', '/api/v1/fleet/enroll', { hubUrl, hubToken });
  } catch (e) {
    return { ok: false, reason: errorMessage(e) };
  }
  if (!answer.ok) {
    const { code, message } = nodeRefusal(answer);
    const reason = stripLinkPrefix(message);
    if (code !== undefined && BLOCKING_LINK_CODES.includes(code)) block = { base: hubUrl, reason };
    return code === undefined ? { ok: false, reason } : { ok: false, code, reason };
  }

  // Linked. The built-in model follows; the node retries on its own with back-off when this fails.
  let refreshed: { ok?: unknown; reason?: unknown } | null;
  try {
    refreshed = await createNodeClient(node).refreshBuiltinLlm();
  } catch (e) {
    refreshed = { ok: false, reason: errorMessage(e) };
  }
  if (!refreshed || refreshed.ok !== true) {
    const why = refreshed && typeof refreshed.reason === 'string' && refreshed.reason ? refreshed.reason : '未知原因';
    console.warn('[link] 已接入 Hub，但平台内置模型未下发：' + why + '（节点会按退避自动重试；也可在设置里点「刷新内置模型」）');
  }
  return { ok: true };
}

function localNodeFor(token: string | null | undefined): { node: NodeClientOptions; base: string; headers: Record<string, string> } | null {
  const node = getLocalNode();
  if (!node || !token) return null;
  const { base, headers } = nodeEndpoint(node);
  return base ? { node, base, headers } : null;
}

/** Links now, forgetting any remembered block (the user asked, or signed in). */
export async function linkLocalNodeNow(hubUrl: string, token: string | null | undefined): Promise<LinkResult> {
  const local = localNodeFor(token);
  if (!local) return { ok: false };
  forgetLinkBlock();
  return enrollLocalNode(local.base, local.headers, local.node, normalizeHubUrl(hubUrl), token!);
}

/** Links unless the node is already linked to this Hub or a plan or balance refusal is remembered for it. */
export function autoLinkLocalNode(hubUrl: string, token: string | null | undefined): Promise<LinkResult> {
  const local = localNodeFor(token);
  if (!local) return Promise.resolve({ ok: false });
  const hub = normalizeHubUrl(hubUrl);
  if (block && block.base === hub) return Promise.resolve({ ok: false, code: 'insufficient', reason: block.reason });

  const key = hub + '\n' + token;
  const pending = inFlight.get(key);
  if (pending) return pending;
  const call = (async (): Promise<LinkResult> => {
    const status = await readFleetStatus(local.base, local.headers);
    if (!status) return { ok: false };
    if (status.linked && normalizeHubUrl(typeof status.hubUrl === 'string' ? status.hubUrl : '') === hub) {
      return { ok: true, skipped: true };
    }
    return enrollLocalNode(local.base, local.headers, local.node, hub, token!);
  })().finally(() => inFlight.delete(key));
  inFlight.set(key, call);
  return call;
}
