// The root component: redirects of old routes, the page for the route and the authentication state, the
// signed-in layout around it, and the overlays (cloud link, debug tools, command palette, toasts). The
// palette opens signed in or out: this computer's chats are always there to find in the desktop.

import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import { useI18n } from '../i18n';
import { hasLocalNode, isDesktop } from '../lib/desktop';
import { useAuth } from '../context/auth/authContext';
import { CloudLinkDialog, DebugTools } from './lazyDialogs';
import { bootReady } from './boot';
import { isDebugEnabled, OPEN_DEBUG_EVENT, useDebugEnabled } from './debug/debugFlag';
import type { AppBarSection } from '../context/layout/AppBarProvider';
import { LinkHint } from './layout/LinkHint';
import { MobileTabBar } from './layout/MobileTabBar';
import { TopBar } from './layout/TopBar';
import { useNotify } from '../context/notify/NotifyProvider';
import { ToastStack } from './notify/ToastStack';
import { CommandPalette } from './palette/CommandPalette';
import { useThisComputer } from '../console/switcher/useThisComputer';
import { LOCAL_NODE_EVENT } from './routes/localNodeStart';
import { currentRoute, navigate, redirectFor, replaceRoute, resolveRoute, useRoute, type AppPage } from '../context/router';
import { getHubToken } from '../lib/hub/session';
import { prefetchStartProjects } from '../console/frame/startProjects';
import { cx } from '../ui/widgets/cx';
import { EmptyState } from '../ui/widgets/EmptyState';
import { ErrorBoundary } from '../ui/widgets/ErrorBoundary';
import { PageSkeleton } from '../ui/widgets/PageSkeleton';

// Each page's code arrives the first time it is shown, or as the app starts when it is the first page
// (loadStartPageCode).
const pageCode = {
  landing: () => import('./routes/Landing').then((m) => m.Landing),
  localShell: () => import('./routes/LocalShell').then((m) => m.LocalShell),
  localConsole: () => import('./routes/LocalConsoleRoute').then((m) => m.LocalConsoleRoute),
  login: () => import('./routes/LoginRoute').then((m) => m.LoginRoute),
  workspace: () => import('../pages/workspace/WorkspacePage').then((m) => m.WorkspacePage),
  jobs: () => import('../pages/jobs/JobsPage').then((m) => m.JobsPage),
  remoteNode: () => import('../pages/device/NodeDetailPage').then((m) => m.NodeDetailPage),
  notifications: () => import('../pages/notifications/NotificationsPage').then((m) => m.NotificationsPage),
  settings: () => import('../pages/settings/SettingsPage').then((m) => m.SettingsPage),
  topup: () => import('../pages/api/ApiPage').then((m) => m.ApiPage),
  admin: () => import('../pages/admin/AdminPage').then((m) => m.AdminPage),
};
const pageCodeByName: Partial<Record<AppPage['page'], () => Promise<unknown>>> = pageCode;

const lazyPage = <P extends object>(load: () => Promise<ComponentType<P>>) => lazy(() => load().then((component) => ({ default: component })));
const Landing = lazyPage(pageCode.landing);
const LocalShell = lazyPage(pageCode.localShell);
const LocalConsoleRoute = lazyPage(pageCode.localConsole);
const LoginRoute = lazyPage(pageCode.login);
const WorkspacePage = lazyPage(pageCode.workspace);
const JobsPage = lazyPage(pageCode.jobs);
const NodeDetailPage = lazyPage(pageCode.remoteNode);
const NotificationsPage = lazyPage(pageCode.notifications);
const SettingsPage = lazyPage(pageCode.settings);
const ApiPage = lazyPage(pageCode.topup);
const AdminPage = lazyPage(pageCode.admin);

/**
 * Asks for the code of the page the app is about to show, before the providers' first render and the
 * session check decide it: that code (the console's is the largest) then arrives and compiles while they
 * run, instead of after them. A stored Hub token is taken as signed in, as the check mostly finds; when it
 * finds otherwise, the page it does choose loads as always. On this computer's console it also asks the node
 * for its projects.
 */
export function loadStartPageCode(): void {
  const route = currentRoute();
  const { view } = resolveRoute(redirectFor(route) ?? route, {
    loading: false,
    signedIn: getHubToken() !== null,
    desktopWithLocalNode: isDesktop && hasLocalNode(),
    desktop: isDesktop,
  });
  const load = pageCodeByName[view.page];
  // A failure is not this call's to show: the page's own request for its code meets it where the page renders.
  void load?.().catch(() => undefined);
  // Both pages open on this computer's console, whose first draw waits for the node's project list.
  if (view.page === 'localShell' || view.page === 'localConsole') prefetchStartProjects();
}

function Page({ view }: { view: AppPage }) {
  const { t } = useI18n();
  switch (view.page) {
    case 'skeleton':
      return <PageSkeleton />;
    case 'adminDenied':
      return <EmptyState>{t('admin.denied')}</EmptyState>;
    case 'landing':
      return <Landing />;
    case 'localShell':
      return <LocalShell />;
    case 'localConsole':
      return <LocalConsoleRoute />;
    case 'login':
      return <LoginRoute />;
    case 'workspace':
      return <WorkspacePage />;
    case 'jobs':
      return <JobsPage />;
    case 'remoteNode':
      // A new page instance for every fleet and node pair.
      return <NodeDetailPage key={view.fleetId + '/' + view.nodeId} fleetSegment={view.fleetId} nodeSegment={view.nodeId} />;
    case 'notifications':
      return <NotificationsPage />;
    case 'settings':
      return <SettingsPage />;
    case 'topup':
      return <ApiPage />;
    case 'admin':
      return <AdminPage />;
  }
}

/**
 * The page's name as its hidden top heading (the top bar and the page's tabs show where one is), so a
 * screen reader user can find the page's start; none where the page shows its own or shows no page yet.
 */
function pageHeading(view: AppPage, t: (key: string) => string): string | null {
  switch (view.page) {
    case 'workspace':
      return t('nav.workspace');
    case 'jobs':
      return t('nav.jobs');
    case 'notifications':
      return t('nav.notifications');
    case 'settings':
      return t('settings.title');
    case 'admin':
    case 'adminDenied':
      return t('admin.title');
    case 'localConsole':
      return t('local.title');
    case 'remoteNode':
      return t('node.title');
    default:
      return null;
  }
}

/**
 * Ctrl+K or Ctrl+P (Cmd on a Mac), without Alt or Shift: the palette's keys. Help names Ctrl+K, the
 * common search key of such programs; Ctrl+P stays for those used to it (and is kept from printing).
 * A terminal keeps both for its shell: it handles its keys itself and stops them there.
 */
export const isPaletteKey = (e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return false;
  const key = e.key.toLowerCase();
  return key === 'k' || key === 'p';
};

function useMobileSections(route: string, unread: number, role: string | undefined, withLocal: boolean): AppBarSection[] {
  const { t } = useI18n();
  return useMemo(() => {
    const item = (id: string, label: string, icon: string, base: string, badge?: number) => ({
      id,
      label: t(label),
      icon,
      badge,
      active: route.startsWith(base),
      onSelect: () => navigate(base),
    });
    const items = [
      ...(withLocal ? [item('local', 'local.title', 'robot', '/local')] : []),
      item('notifications', 'nav.notifications', 'bell', '/notifications', unread),
      item('settings', 'nav.settings', 'settings', '/settings'),
      ...(role === 'admin' ? [item('admin', 'nav.admin', 'shield', '/admin')] : []),
    ];
    return [{ title: t('app.menuSystem'), items }];
  }, [t, route, unread, role, withLocal]);
}

export function App() {
  const route = useRoute();
  const { user, loading } = useAuth();
  const { unread } = useNotify();
  const debug = useDebugEnabled();
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [debugOpen, setDebugOpen] = useState(false);
  const [cloudOpen, setCloudOpen] = useState(false);
  // The local node may become known after start-up (the no-node screen's retry); the frame follows.
  const [, nodeFound] = useState(0);
  useEffect(() => {
    const found = () => nodeFound((n) => n + 1);
    window.addEventListener(LOCAL_NODE_EVENT, found);
    return () => window.removeEventListener(LOCAL_NODE_EVENT, found);
  }, []);
  const withLocal = isDesktop && hasLocalNode();
  const signedIn = user !== null;
  const { t } = useI18n();
  const localPalette = useThisComputer(t('local.title'));
  // Signed out, the palette still finds this computer's chats; with neither there is nothing to search.
  const canUsePalette = useRef(false);
  canUsePalette.current = !loading && (signedIn || localPalette !== null);

  useEffect(() => {
    const target = redirectFor(route);
    if (target !== null) replaceRoute(target);
  }, [route]);

  useEffect(() => {
    if (!loading) bootReady();
  }, [loading]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isPaletteKey(e)) return;
      e.preventDefault(); // not the browser's print dialog
      // With nothing to search the key is dropped, not kept for after the sign-in.
      if (canUsePalette.current) setPaletteOpen(true);
    };
    // Before debug mode is unlocked the request is dropped, not kept for later.
    const onOpenDebug = () => setDebugOpen(isDebugEnabled());
    document.addEventListener('keydown', onKey);
    window.addEventListener(OPEN_DEBUG_EVENT, onOpenDebug);
    return () => {
      document.removeEventListener('keydown', onKey);
      window.removeEventListener(OPEN_DEBUG_EVENT, onOpenDebug);
    };
  }, []);

  const sections = useMobileSections(route, unread, user?.role, withLocal);
  const { view, consoleLayout } = resolveRoute(route, {
    loading,
    signedIn,
    role: user?.role,
    desktopWithLocalNode: withLocal,
    desktop: isDesktop,
  });

  // A page that fails to render (or whose code fails to arrive) shows the failure in its place; the top bar,
  // the navigation and the other pages go on working, and moving to another route clears it.
  const page = (
    <ErrorBoundary place={'page:' + view.page} message={t('common.renderFailed')} retryLabel={t('common.retry')} resetKey={route} className="render-error-page">
      <Suspense fallback={<PageSkeleton />}>
        <Page view={view} />
      </Suspense>
    </ErrorBoundary>
  );
  const heading = pageHeading(view, t);
  const debugTools = debugOpen && debug && <DebugTools onClose={() => setDebugOpen(false)} />;
  const palette = <CommandPalette open={paletteOpen} onClose={() => setPaletteOpen(false)} local={localPalette} />;

  if (!signedIn || loading) {
    return (
      <>
        {page}
        {debugTools}
        {palette}
        <ToastStack />
      </>
    );
  }
  return (
    <>
      <div className={cx('layout', !consoleLayout && 'with-tabbar')}>
        <TopBar sections={sections} console={consoleLayout} onOpenCloud={withLocal ? () => setCloudOpen(true) : undefined} />
        <LinkHint />
        <main className={cx('main', consoleLayout && 'main-flush')}>
          {heading && <h1 className="vy-sr-only">{heading}</h1>}
          {page}
        </main>
        {!consoleLayout && <MobileTabBar />}
      </div>
      {cloudOpen && <CloudLinkDialog onClose={() => setCloudOpen(false)} />}
      {debugTools}
      {palette}
      <ToastStack />
    </>
  );
}
