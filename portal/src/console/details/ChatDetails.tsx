import { useEffect, useMemo, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import type { SessionEvent } from '../session/records';
import { computeSessionStats } from './sessionStats';
import { SessionDetailDialog, type ProjectTool } from './SessionDetailDialog';

export interface ChatDetailsProps {
  client: NodeClient | null;
  projectId: string;
  sessionId: string;
  /** The events the chat view holds. */
  events: readonly SessionEvent[];
  onClose: () => void;
  onOpenFile?: (path: string) => void;
  actorNames?: Readonly<Record<string, string>>;
  selfActorId?: string;
}

/** The details dialog as a chat view opens it: statistics from its events and the project's tools. */
export function ChatDetails(props: ChatDetailsProps) {
  const { client, projectId, events } = props;
  const stats = useMemo(() => computeSessionStats(events), [events]);
  const [tools, setTools] = useState<ProjectTool[]>([]);
  useEffect(() => {
    if (!client) return;
    let live = true;
    Promise.resolve()
      .then(() => client.listTools<unknown>(projectId))
      .then((answer) => {
        const list = Array.isArray(answer) ? answer : (answer as { tools?: unknown } | null)?.tools;
        if (live && Array.isArray(list)) setTools(list.filter((t): t is ProjectTool => !!t && typeof t === 'object'));
      })
      // Without the tool list the dialog simply leaves that section out.
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [client, projectId]);
  return <SessionDetailDialog {...props} stats={stats} tools={tools} />;
}
