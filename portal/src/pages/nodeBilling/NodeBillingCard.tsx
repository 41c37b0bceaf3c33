// The account's node billing: usable nodes, price, days left, suspension and warnings.
// Not built yet: it shows the frame's placeholder so that the routes and the pages around it work.

import type { Wallet } from '../../lib/hub/wallet';

export interface NodeBillingCardProps {
  wallet: Wallet;
}

export function NodeBillingCard(_props: NodeBillingCardProps) {
  return null;
}
