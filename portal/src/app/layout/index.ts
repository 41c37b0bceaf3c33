export {
  AppBarProvider,
  useAppBar,
  useAppBarConfig,
  useSimpleAppBar,
  type AppBarConfig,
  type AppBarItem,
  type AppBarSection,
  type SimpleAppBarOptions,
} from '../../context/layout/AppBarProvider';
export { DRAG_REGION_ATTRIBUTE } from './dragRegion';
export { LinkHint } from './LinkHint';
export { MobileTabBar } from './MobileTabBar';
export { NavLink } from './NavLink';
export { EMPTY_PINS, pinKey, PinsProvider, usePins, type PinKind, type PinsValue } from '../../context/layout/PinsProvider';
export { TopBar, type TopBarProps } from './TopBar';
export { TopbarSlotProvider, useTopbarSlot, type TopbarSlotValue } from '../../context/layout/TopbarSlotProvider';
