export { errorCode, errorMessage, isClockSkewError, isNetworkError, networkErrorText } from './connectionErrors';
export {
  buildConsoleChromeMenu,
  type AppBarMenuConfig,
  type AppBarMenuItem,
  type AppBarMenuSection,
  type ChromeAction,
  type ChromeTab,
  type ConsoleChrome,
} from './consoleChromeMenu';
export { topupInitialAmount, useTopupDialog, type TopupDialogProps } from './useTopupDialog';
