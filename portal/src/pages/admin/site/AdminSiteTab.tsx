// The admin console's site tab: the community QR codes.
// Not built yet: it shows the frame's placeholder so that the routes and the pages around it work.

export function AdminSiteTab() {
  return null;
}
