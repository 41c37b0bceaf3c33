// What every row of one timeline shares: the chat it belongs to and the actions its rows offer. One
// context value per timeline, so a row renders again only when its own item or flags change.

import { createContext, useContext } from 'react';
import type { NodeClient } from '../../../lib/node';

export interface TimelineRowContext {
  client: NodeClient | null;
  projectId: string | null;
  sessionId: string | null;
  onOpenFile?: (path: string) => void;
  onShowBalance?: (amount: number | null) => void;
  onRetry?: () => void;
}

export const RowContext = createContext<TimelineRowContext>({ client: null, projectId: null, sessionId: null });
export const useRowContext = () => useContext(RowContext);
