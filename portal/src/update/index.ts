export { UpdateDialog, CHECK_UPDATE_EVENT } from './UpdateDialog';
export { UpdateProgressBar, formatKilobytes } from './UpdateProgressBar';
export { startUpdateChecker, checkUpdateNow, UPDATE_FIRST_CHECK_MS, UPDATE_INTERVAL_MS } from './updateChecker';
export {
  UPDATE_SNOOZE_KEY,
  UPDATE_INSTALLED_KEY,
  UPDATE_SNOOZE_MS,
  readUpdateSnooze,
  writeUpdateSnooze,
  snoozeUpdate,
  isUpdateSnoozed,
  rememberInstalledVersion,
  takeInstalledVersion,
} from './updateSnooze';
