// What floats over the page (the browser's in-page bubble, the toasts) keeps off a card that waits on the user:
// its buttons are what the user is about to press.

import { TOAST_CLEAR_ATTR } from '../../context/notify/toastClearance';

export const KEEP_CLEAR = { 'data-keep-clear': '', [TOAST_CLEAR_ATTR]: '' } as const;
