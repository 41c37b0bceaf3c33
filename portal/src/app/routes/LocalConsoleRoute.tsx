// The signed-in local console: a new console whenever the local node was linked again.

import { useAuth } from '../../context/auth/authContext';
import { navigate, useConsoleNav } from '../../context/router';
import { LocalConsole } from './LocalConsole';

export function LocalConsoleRoute() {
  const { linkVersion } = useAuth();
  const { nav, onNavChange } = useConsoleNav('/local');
  return (
    <div className="console-page" data-page="localConsole">
      <LocalConsole
        key={linkVersion}
        nav={nav}
        onNavChange={onNavChange}
        onBack={() => navigate('/workspace')}
        onOpenCloudAccount={() => navigate('/login')}
        cloudLoggedIn
      />
    </div>
  );
}
