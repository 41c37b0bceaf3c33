// The Hub's error codes that the client and the pages react to (the `code` of an error answer).

export const HubErrorCode = {
  captchaInvalid: 'captcha_invalid',
  captchaRequired: 'captcha_required',
  smsCodeInvalid: 'sms_code_invalid',
  smsCodeExpired: 'sms_code_expired',
  phoneExists: 'phone_exists',
  phoneNotFound: 'phone_not_found',
  emailNotFound: 'email_not_found',
  emailExists: 'email_exists',
  forbidden: 'forbidden',
  accountDisabled: 'account_disabled',
  accountDeleted: 'account_deleted',
  lastAdmin: 'last_admin',
  unauthorized: 'unauthorized',
  notFound: 'not_found',
  insufficient: 'insufficient',
  nodeBillingSuspended: 'node_billing_suspended',
  planLimit: 'plan_limit',
  subscriptionRequired: 'subscription_required',
} as const;
export type HubErrorCode = (typeof HubErrorCode)[keyof typeof HubErrorCode];

/** The twelve codes that have their own text in the `err` dictionary namespace. */
export const HUB_ERROR_TEXT_CODES: readonly HubErrorCode[] = [
  'captcha_invalid',
  'captcha_required',
  'sms_code_invalid',
  'sms_code_expired',
  'phone_exists',
  'phone_not_found',
  'email_not_found',
  'email_exists',
  'forbidden',
  'account_disabled',
  'account_deleted',
  'last_admin',
];

/** Codes that mean the session is over, whatever the status. */
export const AUTH_FAILURE_CODES: readonly string[] = ['unauthorized', 'account_disabled', 'account_deleted'];
