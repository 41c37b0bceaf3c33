// Test-only control of the node's model readiness, for the console's first-run onboarding:
//
//   POST /__standin/llm {builtin?: boolean, keyed?: boolean}
//     builtin false: the built-in hosted provider is gone, as on a node not yet signed in;
//     builtin true:  it is back (with its key);
//     keyed false:   every other provider loses its key.
//   Answers the node's model view. The reset restores the start state.
//
// A node too old for the hosted models is provoked with /__standin/faults on
// /api/v1/node/llm/builtin-refresh and /api/v1/node/llm/balance (status 404).

import { badRequest, requireObject } from '../http-kit.js';
import { builtinProvider } from './node.js';

export function registerModelStateRoutes(router, ctx) {
  router.post('/__standin/llm', (req, res, { body }) => {
    requireObject(body);
    for (const key of Object.keys(body)) {
      if (!['builtin', 'keyed'].includes(key) || typeof body[key] !== 'boolean') throw badRequest(`bad setting: ${key}`);
    }
    const llm = ctx.node.llm;
    if (body.builtin === false) {
      llm.providers = llm.providers.filter((p) => !p.builtin);
      if (llm.defaultProviderId === 'builtin') llm.defaultProviderId = llm.providers[0]?.id ?? '';
    } else if (body.builtin === true && !llm.providers.some((p) => p.builtin)) {
      llm.providers.unshift(builtinProvider());
    }
    if (body.keyed === false) for (const p of llm.providers) if (!p.builtin) p.hasApiKey = false;
    return { providers: llm.providers.map((p) => ({ ...p })), defaultProviderId: llm.defaultProviderId };
  }, { adminOnly: true });
}
