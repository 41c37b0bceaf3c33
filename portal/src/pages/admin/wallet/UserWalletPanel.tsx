// One account's wallet in the admin console: balance, spending and top-ups, with the admin top-up.
// Not built yet: it shows the frame's placeholder so that the routes and the pages around it work.

export interface UserWalletPanelProps {
  userId: string;
  /** A top-up succeeded: the account view loads again. */
  onChanged: () => void;
}

export function UserWalletPanel(_props: UserWalletPanelProps) {
  return null;
}
