// The hosted-model card of the workspace summary: wallet balance and model spend, with a top-up.
// Until the card is built here the summary simply goes without it.

export function HostedModelCard() {
  return null;
}
