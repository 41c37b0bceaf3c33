// Leaving the app for a payment provider's page. Kept apart so that tests can watch it instead of
// unloading their window.

/** Replaces the current page with the payment page (the back button does not return to the dialog). */
export function goToPaymentPage(address: string): void {
  window.location.replace(address);
}
