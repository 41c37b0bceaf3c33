// The sign-in page as the frame shows it. In a browser it fills the window with its own preferences menu;
// in the desktop it sits inside the signed-out frame under the top bar (with its menu and the window's
// drag region), so every way in (the guest menu, the welcome page, the console's model guide) has the
// same chrome and a way back.

import { LoginPage } from '../../pages/login/LoginPage';
import { isDesktop } from '../../lib/desktop';
import { VersionBadge } from '../debug/VersionBadge';
import { dragRegion } from '../layout/dragRegion';
import { TopBar } from '../layout/TopBar';
import { GuestMenu } from '../menus/GuestMenu';

export function LoginRoute() {
  const footer = <VersionBadge />;
  if (!isDesktop)
    return (
      <main>
        <LoginPage menu={<GuestMenu />} footer={footer} />
      </main>
    );
  return (
    <div className="layout">
      <TopBar local console />
      <main className="main main-flush">
        <LoginPage footer={footer} dragProps={dragRegion()} />
      </main>
    </div>
  );
}
