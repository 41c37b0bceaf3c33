// The hosted-model API page: the account, wallet, usage and top-ups; whole at /topup, embedded in settings.
// Not built yet: it shows an empty section so that the routes and the pages around it work.

export interface ApiPageProps {
  /** Shown inside another page (the settings tab) rather than as a page of its own. */
  embedded?: boolean;
}

export function ApiPage(_props: ApiPageProps) {
  return <section className="page-placeholder" data-page="topup" />;
}
