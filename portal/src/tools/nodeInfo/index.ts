export { NodeInfoDialog, type NodeInfoDialogProps, type NodeInfoTab } from './NodeInfoDialog';
export { NodeOverview, type NodeOverviewProps } from './NodeOverview';
export { NodeSelfUpdatePanel, type NodeSelfUpdatePanelProps } from './NodeSelfUpdatePanel';
export { NodeUsageDialog, type NodeUsageDialogProps } from './NodeUsageDialog';
export { UsagePricingDialog, type UsagePricingDialogProps } from './UsagePricingDialog';
export { SELF_UPDATE_DEADLINE_MS, SELF_UPDATE_POLL_MS } from './selfUpdate';
export { STATUS_ORDER } from './overviewModel';
export { formatTokensShort } from './hostFormat';
export { useNodeInfoDialog, type NodeInfoDialogHandle, type NodeInfoHost } from './useNodeInfoDialog';
