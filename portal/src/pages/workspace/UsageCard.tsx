// The usage card of the workspace summary: model calls and cost today and over 30 days.
// Until the card is built here the summary simply goes without it.

export function UsageCard() {
  return null;
}
