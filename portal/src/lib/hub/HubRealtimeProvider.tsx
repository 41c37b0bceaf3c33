import { type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import type { SocketFactory } from '../gateway/socket';
import { applySessionStatus, type NodeSessionSummary, parseNodeSessions } from './nodeSessions';
import type { HubRealtime, RealtimeEvent } from './realtime';
import { HubRealtimeContext, type HubRealtimeValue, NodeSessionsContext } from './realtimeContext';
import type { RealtimeFleet } from './types';

export interface HubRealtimeProviderProps {
  baseUrl: string;
  token: string;
  enabled?: boolean;
  client?: string;
  socketFactory?: SocketFactory;
  children?: ReactNode;
}

const EMPTY_SESSIONS: ReadonlyMap<string, NodeSessionSummary[]> = new Map();
const isText = (v: unknown): v is string => typeof v === 'string';

/** The node's new chat list for one event, or null when the event changes nothing. */
function nextSessions(current: NodeSessionSummary[] | undefined, event: RealtimeEvent): NodeSessionSummary[] | null {
  if (event.kind === 'nodeInfo') return parseNodeSessions(event.info.payload);
  if (event.kind !== 'nodeNotify' || event.notify.payload.kind !== 'session_status') return null;
  const { sessionId, projectId, data } = event.notify.payload;
  const d = (data ?? {}) as Record<string, unknown>;
  if (!sessionId || !projectId || !isText(d.status)) return null;
  const list = current ?? [];
  const next = applySessionStatus(list, {
    projectId,
    sessionId,
    status: d.status,
    lastUserMessage: isText(d.lastUserMessage) ? d.lastUserMessage : undefined,
    lastStartedAt: isText(d.lastStartedAt) ? d.lastStartedAt : undefined,
  });
  return next === list ? null : next;
}

function nodeOf(event: RealtimeEvent): string {
  return event.kind === 'nodeInfo' ? event.info.nodeId : event.kind === 'nodeNotify' ? event.notify.nodeId : '';
}

export function HubRealtimeProvider({ baseUrl, token, enabled = true, client = 'web', socketFactory, children }: HubRealtimeProviderProps) {
  const [connected, setConnected] = useState(false);
  const [fleets, setFleets] = useState<RealtimeFleet[]>([]);
  const [sessions, setSessions] = useState<ReadonlyMap<string, NodeSessionSummary[]>>(EMPTY_SESSIONS);
  const channelRef = useRef<HubRealtime | null>(null);
  // Listeners live here rather than on a channel, so they keep working when sign-in makes a new one.
  const listenersRef = useRef(new Set<(e: RealtimeEvent) => void>());

  useEffect(() => {
    if (!enabled || !token) {
      setConnected(false);
      setFleets([]);
      setSessions(EMPTY_SESSIONS);
      return;
    }
    let ended = false;
    let stop = () => {};
    // The live connection's client and its frame codec load once a signed-in page needs them, so the first
    // paint does not wait for them.
    import('./realtime').then(
      ({ createHubRealtime }) => {
        if (ended) return;
        const channel = createHubRealtime({ baseUrl, token, client, socketFactory });
        channelRef.current = channel;
        const stopState = channel.onState((s) => {
          setConnected(s.connected);
          setFleets(s.fleets);
        });
        const stopEvents = channel.subscribe((event) => {
          const nodeId = nodeOf(event);
          if (nodeId) {
            setSessions((prev) => {
              const next = nextSessions(prev.get(nodeId), event);
              if (!next) return prev;
              const copy = new Map(prev);
              copy.set(nodeId, next);
              return copy;
            });
          }
          for (const l of [...listenersRef.current]) {
            try {
              l(event);
            } catch {
              /* one listener's fault must not starve the others */
            }
          }
        });
        void channel.connect();
        stop = () => {
          stopState();
          stopEvents();
          channel.close();
          if (channelRef.current === channel) channelRef.current = null;
        };
      },
      (e: unknown) => console.warn('[hub] the live connection could not load', e),
    );
    return () => {
      ended = true;
      stop();
      setConnected(false);
      setFleets([]);
      setSessions(EMPTY_SESSIONS);
    };
  }, [baseUrl, token, enabled, client, socketFactory]);

  const value = useMemo<HubRealtimeValue>(
    () => ({
      connected,
      fleets,
      resync: () => channelRef.current?.resync() ?? Promise.resolve(),
      subscribe: (listener) => {
        listenersRef.current.add(listener);
        return () => {
          listenersRef.current.delete(listener);
        };
      },
      addTopics: () => {},
    }),
    [connected, fleets],
  );

  return (
    <HubRealtimeContext.Provider value={value}>
      <NodeSessionsContext.Provider value={sessions}>{children}</NodeSessionsContext.Provider>
    </HubRealtimeContext.Provider>
  );
}
