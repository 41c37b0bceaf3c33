// The task notification settings of the account: channels, events, quiet hours and the mail server.
// Not built yet: it shows the frame's placeholder so that the routes and the pages around it work.

export function NotifySettingsCard() {
  return null;
}
