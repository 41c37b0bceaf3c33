// Stand-in for the agent console until it is built: it follows the chat the route names through the
// node client's shared event stream and lists the node's notifications, so the path from the local node
// to the page can be seen and tested end to end.

import { useEffect, useState } from 'react';
import type { NodeClient, NodeNotification, SessionEvent } from '../../lib/node';
import type { ConsoleNav } from '../../context/router';

const KEEP = 500;
const RESUBSCRIBE_MS = 1_000;

function ChatEvents({ client, projectId, sessionId }: { client: NodeClient; projectId: string; sessionId: string }) {
  const [events, setEvents] = useState<SessionEvent[]>([]);
  useEffect(() => {
    setEvents([]);
    let lastSeq = 0;
    let stop: (() => void) | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const follow = () => {
      stop = client.streamEvents(
        projectId,
        sessionId,
        (e) => {
          if (e.seq <= lastSeq) return;
          lastSeq = e.seq;
          setEvents((list) => (list.length >= KEEP ? [...list.slice(1), e] : [...list, e]));
        },
        () => {
          // The connection ended: pick up where the chat was.
          stop?.();
          timer = setTimeout(follow, RESUBSCRIBE_MS);
        },
        { since: lastSeq },
      );
    };
    follow();
    return () => {
      if (timer !== null) clearTimeout(timer);
      stop?.();
    };
  }, [client, projectId, sessionId]);
  return (
    <ol className="placeholder-events" data-testid="chat-events">
      {events.map((e) => (
        <li key={e.seq} data-type={e.type} data-seq={e.seq}>
          {e.type}
        </li>
      ))}
    </ol>
  );
}

function NodeNotifications({ client }: { client: NodeClient }) {
  const [notes, setNotes] = useState<Array<NodeNotification & { n: number }>>([]);
  useEffect(() => {
    let n = 0;
    return client.subscribeNotify((note) => {
      n++;
      setNotes((list) => [...list.slice(-(KEEP - 1)), { ...note, n }]);
    });
  }, [client]);
  return (
    <ol className="placeholder-notifications" data-testid="node-notifications">
      {notes.map((note) => (
        <li key={note.n} data-kind={note.kind} data-session={note.sessionId ?? ''}>
          {note.kind}
        </li>
      ))}
    </ol>
  );
}

export function LocalConsolePlaceholder({ client, nav }: { client: NodeClient; nav: ConsoleNav | undefined }) {
  const chat = nav?.projectId && nav.tabId?.startsWith('s:') ? { projectId: nav.projectId, sessionId: nav.tabId.slice(2) } : null;
  return (
    <section className="page-placeholder">
      {chat && <ChatEvents client={client} projectId={chat.projectId} sessionId={chat.sessionId} />}
      <NodeNotifications client={client} />
    </section>
  );
}
