import { useContext } from 'react';
import { NodeSessionsContext, type NodeSessionsMap } from './realtimeContext';

const EMPTY: NodeSessionsMap = new Map();

/** Node id → its chats, as the realtime provider keeps them; empty outside the provider. */
export function useNodeSessions(): NodeSessionsMap {
  return useContext(NodeSessionsContext) ?? EMPTY;
}
