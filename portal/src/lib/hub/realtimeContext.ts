import { createContext } from 'react';
import type { NodeSessionSummary } from './nodeSessions';
import type { RealtimeEvent } from './realtime';
import type { RealtimeFleet } from './types';

export interface HubRealtimeValue {
  connected: boolean;
  fleets: RealtimeFleet[];
  resync: () => Promise<void>;
  /** Every event of the channel; the subscription survives sign-in changes. */
  subscribe: (listener: (event: RealtimeEvent) => void) => () => void;
  /** Kept for callers that name extra topics: the channel already covers every node of the account. */
  addTopics: (topics: readonly string[]) => void;
}

export type NodeSessionsMap = ReadonlyMap<string, NodeSessionSummary[]>;

export const HubRealtimeContext = createContext<HubRealtimeValue | null>(null);
export const NodeSessionsContext = createContext<NodeSessionsMap | null>(null);
