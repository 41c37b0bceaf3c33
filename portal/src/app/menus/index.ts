export { AccountMenu, type AccountMenuProps } from './AccountMenu';
export { AboutUpdates } from './AboutUpdates';
export { DesktopMenu } from './DesktopMenu';
export { GuestMenu } from './GuestMenu';
export { HelpDialog } from './HelpDialog';
export { badgeText } from './menuParts';
export { menuItems, nextMenuIndex, useMenuKeyboard, type MenuKeyboardOptions } from './useMenuKeyboard';
