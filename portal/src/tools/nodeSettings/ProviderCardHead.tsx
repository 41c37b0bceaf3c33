// A provider card's head: the toggle with the provider's name and model, its badges and its buttons. Drawn
// again only when its own row or state changes, so a key typed into one provider's form does not draw the
// heads of every card in the list.

import { memo } from 'react';
import { providerDisplayName } from '../../ui/common';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import type { ProviderRow } from './providers';

/** What a head's controls do, by the row's id; one object for the section's life. */
export interface CardHeadActions {
  toggle: (id: string) => void;
  makeDefault: (id: string) => void;
  remove: (id: string) => void;
  openBalance: () => void;
  refreshBuiltin: () => void;
}

export interface ProviderCardHeadProps {
  row: ProviderRow;
  open: boolean;
  isDefault: boolean;
  /** The built-in model's refresh is running. */
  refreshing: boolean;
  actions: CardHeadActions;
}

export const ProviderCardHead = memo(function ProviderCardHead({ row, open, isDefault, refreshing, actions }: ProviderCardHeadProps) {
  const labels = useLabels();
  return (
    <div className="cq-ns-card-head">
      <button type="button" className="cq-ns-toggle" aria-expanded={open} onClick={() => actions.toggle(row.id)}>
        <Icon name={open ? 'chevronDown' : 'chevronRight'} size={14} />
        <span className="cq-ns-card-name">{providerDisplayName(row, labels.builtinModelName) || labels.nsUnnamed}</span>
        <span className="cq-muted cq-ns-card-model">{row.model}</span>
      </button>
      {row.global ? (
        <>
          <span className="cq-ns-badge">{labels.nsGlobal}</span>
          <span className="cq-muted cq-ns-hint">{labels.nsGlobalHint}</span>
        </>
      ) : (
        <>
          {row.builtin && <span className="cq-ns-badge">{labels.nsBuiltin}</span>}
          <ConsoleButton size="sm" className="cq-ns-default" disabled={isDefault} onClick={() => actions.makeDefault(row.id)}>
            {isDefault ? labels.nsDefault : labels.nsSetDefault}
          </ConsoleButton>
          {row.builtin ? (
            <>
              <ConsoleButton size="sm" className="cq-ns-balance" onClick={actions.openBalance}>
                {labels.llmBalanceTitle}
              </ConsoleButton>
              <ConsoleButton size="sm" className="cq-ns-builtin-refresh" disabled={refreshing} title={labels.nsBuiltinHint} onClick={actions.refreshBuiltin}>
                {refreshing ? labels.nsRefreshing : labels.nsBuiltinRefresh}
              </ConsoleButton>
            </>
          ) : (
            <ConsoleButton size="sm" variant="ghost" className="cq-ns-delete" aria-label={labels.delete} title={labels.delete} onClick={() => actions.remove(row.id)}>
              <Icon name="trash" size={13} />
            </ConsoleButton>
          )}
        </>
      )}
    </div>
  );
});
