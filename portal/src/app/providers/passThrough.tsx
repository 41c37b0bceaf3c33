// Stand-ins for providers whose contexts are not built yet: they render their children unchanged.

import type { ReactNode } from 'react';

type Props = { children?: ReactNode };

/** Binds the Hub realtime channel to the signed-in session (not yet: nobody signs in). */
export const HubRealtimeGate = ({ children }: Props) => <>{children}</>;
/** Unread counter, toasts and attention alerts. */
export const NotifyProvider = ({ children }: Props) => <>{children}</>;
/** The top bar's title and actions of the current page. */
export const AppBarProvider = ({ children }: Props) => <>{children}</>;
/** The slot a page fills in the top bar. */
export const TopbarSlotProvider = ({ children }: Props) => <>{children}</>;
/** The user's pinned nodes, projects and chats. */
export const PinsProvider = ({ children }: Props) => <>{children}</>;
