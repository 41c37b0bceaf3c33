// The admin console's node pricing tab.
// Not built yet: it shows the frame's placeholder so that the routes and the pages around it work.

export function AdminPricingTab() {
  return null;
}
