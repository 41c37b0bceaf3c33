// The account settings page: its tabs below /settings.
// Not built yet: it shows an empty section so that the routes and the pages around it work.

export function SettingsPage() {
  return <section className="page-placeholder" data-page="settings" />;
}
