// What the local console shows while there is no local node: asks the desktop for it, and when it has
// none says why and offers another try instead of an empty window.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import type { NodeClientOptions } from '../../lib/node';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { localNodeStartError } from '../../lib/desktop';
import { findLocalNode } from './localNodeStart';

export function NoLocalNode({ onFound }: { onFound: (node: NodeClientOptions) => void }) {
  const { t } = useI18n();
  const [state, setState] = useState<{ asking: boolean; reason: string | null }>(() => ({ asking: true, reason: localNodeStartError() }));
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const ask = useCallback(
    async (start: boolean) => {
      setState((s) => ({ ...s, asking: true }));
      const found = await findLocalNode({ start });
      if (!alive.current) return;
      if (found.node) onFound(found.node);
      else setState({ asking: false, reason: found.reason });
    },
    [onFound],
  );
  // When the desktop already failed to start the node, the first look only asks whether a node came up
  // since (a reload after a successful retry); starting again is the user's choice.
  useEffect(() => {
    void ask(localNodeStartError() === null);
  }, [ask]);

  return (
    <div className="no-local-node" role="alert" data-testid="no-local-node" aria-busy={state.asking}>
      <Icon name="robot" size={36} className="no-local-node-icon" />
      <h2>{t('local.title')}</h2>
      <p className="no-local-node-state">{state.asking ? t('common.loading') : t('node.unreachableTitle')}</p>
      {!state.asking && state.reason && <pre className="no-local-node-reason">{state.reason}</pre>}
      <Button variant="primary" disabled={state.asking} onClick={() => void ask(true)}>
        <Icon name="refresh" size={14} />
        {t('common.retry')}
      </Button>
    </div>
  );
}
