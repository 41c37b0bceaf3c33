// The root component's frame: redirects of old routes, the route table and the boot splash's dismissal.
// The layout with its top bar and the real pages replace the placeholders as they are built.

import { useEffect } from 'react';
import { useI18n } from '../i18n';
import { hasLocalNode, isDesktop } from '../lib/desktop';
import { bootReady } from './boot';
import { LocalConsolePlaceholder } from './placeholders/LocalConsolePlaceholder';
import { PlaceholderPage } from './placeholders/PlaceholderPage';
import { useAuth } from './providers/AuthProvider';
import { redirectFor, replaceRoute, resolveRoute, useRoute, type AppPage } from './router';
import { EmptyState } from './widgets/EmptyState';
import { PageSkeleton } from './widgets/PageSkeleton';

function Page({ view }: { view: AppPage }) {
  const { t } = useI18n();
  switch (view.page) {
    case 'skeleton':
      return <PageSkeleton />;
    case 'adminDenied':
      return <EmptyState>{t('admin.denied')}</EmptyState>;
    case 'localShell':
    case 'localConsole':
      return <LocalConsolePlaceholder page={view.page} />;
    case 'remoteNode':
      // A new page instance for every fleet and node pair.
      return <PlaceholderPage key={view.fleetId + '/' + view.nodeId} page={view.page} />;
    default:
      return <PlaceholderPage page={view.page} />;
  }
}

export function App() {
  const route = useRoute();
  const { user, loading } = useAuth();

  useEffect(() => {
    const target = redirectFor(route);
    if (target !== null) replaceRoute(target);
  }, [route]);

  useEffect(() => {
    if (!loading) bootReady();
  }, [loading]);

  const { view, consoleLayout } = resolveRoute(route, {
    loading,
    signedIn: user !== null,
    role: user?.role,
    desktopWithLocalNode: isDesktop && hasLocalNode(),
  });
  return (
    <div className={consoleLayout ? 'layout layout-console' : 'layout'}>
      <main className={consoleLayout ? 'main main-flush' : 'main'}>
        <Page view={view} />
      </main>
    </div>
  );
}
