// The frame's dialogs (help, linking this computer to the Hub, the debug tools) are fetched the first time
// one opens. With the dialog widget and the console's label set behind them they would otherwise be part of
// what the first paint waits for; each opens as soon as its chunk is there.

import { lazy, Suspense, type ComponentType } from 'react';

interface DialogProps {
  onClose: () => void;
}

function lazyDialog(load: () => Promise<ComponentType<DialogProps>>): ComponentType<DialogProps> {
  const Loaded = lazy(() => load().then((component) => ({ default: component })));
  return function LazyDialog(props: DialogProps) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  };
}

export const HelpDialog = lazyDialog(() => import('./menus/HelpDialog').then((m) => m.HelpDialog));
export const CloudLinkDialog = lazyDialog(() => import('./auth/CloudLinkDialog').then((m) => m.CloudLinkDialog));
export const DebugTools = lazyDialog(() => import('./debug/DebugTools').then((m) => m.DebugTools));
