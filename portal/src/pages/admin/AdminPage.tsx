// The administrator's console: its tabs below /admin.
// Not built yet: it shows an empty section so that the routes and the pages around it work.

export function AdminPage() {
  return <section className="page-placeholder" data-page="admin" />;
}
