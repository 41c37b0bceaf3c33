// The admin console's finance tab: the billing report, its CSV export and the refund form.
// Not built yet: it shows the frame's placeholder so that the routes and the pages around it work.

export function AdminReportsTab() {
  return null;
}
