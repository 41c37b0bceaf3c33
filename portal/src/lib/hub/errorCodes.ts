// The Hub's error codes that the client and the pages react to (the `code` of an error answer).

export const HubErrorCode = {
  captchaInvalid: 'captcha_invalid',
  captchaRequired: 'captcha_required',
  smsCodeInvalid: 'sms_code_invalid',
  smsCodeExpired: 'sms_code_expired',
  tooManyAttempts: 'too_many_attempts',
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
  invalidCredentials: 'invalid_credentials',
  invalidCode: 'invalid_code',
  paymentUnavailable: 'payment_unavailable',
  notPaid: 'not_paid',
  alreadyRefunded: 'already_refunded',
  jobFinished: 'job_finished',
  jobNotRetryable: 'job_not_retryable',
} as const;
export type HubErrorCode = (typeof HubErrorCode)[keyof typeof HubErrorCode];

/**
 * The codes that have their own text in the `err` dictionary namespace, shown in the user's language instead
 * of the Hub's own message. Codes whose message carries figures the pages read (a balance, a plan's limit)
 * keep the Hub's message.
 */
export const HUB_ERROR_TEXT_CODES: readonly HubErrorCode[] = [
  'captcha_invalid',
  'captcha_required',
  'sms_code_invalid',
  'sms_code_expired',
  'too_many_attempts',
  'phone_exists',
  'phone_not_found',
  'email_not_found',
  'email_exists',
  'forbidden',
  'account_disabled',
  'account_deleted',
  'last_admin',
  'invalid_credentials',
  'invalid_code',
  'subscription_required',
  'payment_unavailable',
  'not_paid',
  'already_refunded',
  'job_finished',
  'job_not_retryable',
];

/** Codes that mean the session is over, whatever the status. */
export const AUTH_FAILURE_CODES: readonly string[] = ['unauthorized', 'account_disabled', 'account_deleted'];
