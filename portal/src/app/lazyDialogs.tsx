// The frame's dialogs (help, linking this computer to the Hub, the debug tools) are fetched the first time
// one opens. With the dialog widget and the console's label set behind them they would otherwise be part of
// what the first paint waits for; each opens as soon as its chunk is there.

import { lazyPart } from '../ui/common/lazyPart';

export const HelpDialog = lazyPart(() => import('./menus/HelpDialog').then((m) => m.HelpDialog));
export const CloudLinkDialog = lazyPart(() => import('./auth/CloudLinkDialog').then((m) => m.CloudLinkDialog));
export const DebugTools = lazyPart(() => import('./debug/DebugTools').then((m) => m.DebugTools));
