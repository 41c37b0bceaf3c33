// The signed-in local console: a new console whenever the local node was linked again. A shortfall the
// console meets opens the top-up dialog over it.

import { useAuth } from '../../context/auth/authContext';
import { navigate, useConsoleNav } from '../../context/router';
import { useTopupDialog } from '../../console/chrome';
import { lazyPart } from '../../ui/common/lazyPart';
import { LocalConsole } from './LocalConsole';

// The dialog (with its payment code) opens on a shortfall, never on the console's first screen.
const TopupDialog = lazyPart(() => import('../../pages/topup/TopupDialog').then((m) => m.TopupDialog));

export function LocalConsoleRoute() {
  const { linkVersion } = useAuth();
  const { nav, onNavChange } = useConsoleNav('/local');
  const topup = useTopupDialog(TopupDialog);
  return (
    <div className="console-page" data-page="localConsole">
      <LocalConsole
        key={linkVersion}
        nav={nav}
        onNavChange={onNavChange}
        onBack={() => navigate('/workspace')}
        onOpenCloudAccount={() => navigate('/login')}
        cloudLoggedIn
        namedInTopBar
        onOpenTopup={topup.open}
      />
      {topup.node}
    </div>
  );
}
