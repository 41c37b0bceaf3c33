// The quick switcher: a sheet that jumps to any chat of any node the user reaches, level by level (nodes,
// projects, chats), with the recent chats first and the console's own actions on top; or, typing in its
// search field, straight to whatever node, workspace or chat the words find.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { navigate } from '../../context/router';
import { pushRecentSession, readRecentSessions, type RecentSession } from '../../context/recentSessions';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { NodeClient } from '../../lib/node';
import { Dialog } from '../../ui/widgets/Modal';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { Spinner } from '../../ui/widgets/Spinner';
import type { ChromeAction } from '../chrome/consoleChromeMenu';
import {
  chatRoute,
  chatsOf,
  LOCAL_ID,
  loadHubSwitcher,
  loadLocalSwitcher,
  searchSwitcher,
  statusTag,
  withLocalGroup,
  type SwitcherChat,
  type SwitcherData,
  type SwitcherHit,
  type SwitcherNode,
} from './switcherData';
import './switcher.css';

export interface SwitcherPlace {
  fleetId: string;
  nodeId: string;
  nodeLabel: string;
  projectId?: string;
  sessionId?: string;
}

export interface ConsoleSwitcherProps {
  open: boolean;
  onClose(): void;
  current: SwitcherPlace;
  /** The local node's client: when given, only the local node is listed. */
  localClient?: NodeClient | null;
  /** Without `localClient`: this computer's node, listed in a group of its own before the Hub's groups. */
  thisComputer?: { client: NodeClient; label: string } | null;
  /** The console's actions, offered above the lists. */
  actions?: readonly ChromeAction[];
}

type Level = 'nodes' | 'projects' | 'chats';
const EMPTY: SwitcherData = { groups: [], nodes: [] };

export function ConsoleSwitcher(props: ConsoleSwitcherProps) {
  if (!props.open) return null;
  return <SwitcherSheet {...props} />;
}

function SwitcherSheet({ onClose, current, localClient, thisComputer, actions }: ConsoleSwitcherProps) {
  const { t } = useI18n();
  const [query, setQuery] = useState('');
  const errorText = useErrorText();
  const [data, setData] = useState<SwitcherData>(EMPTY);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const [recent] = useState<RecentSession[]>(readRecentSessions);
  const [nodeId, setNodeId] = useState<string | null>(current.nodeId || null);
  const [projectId, setProjectId] = useState<string | null>(current.projectId ?? null);
  const [level, setLevel] = useState<Level>(current.projectId ? 'chats' : current.nodeId ? 'projects' : 'nodes');
  const generation = useRef(0);

  const load = () => {
    const mine = ++generation.current;
    setError(null);
    setLoading(true);
    const token = localClient ? null : getHubToken();
    const thisOne = !localClient && thisComputer ? loadLocalSwitcher(thisComputer.client, thisComputer.label) : null;
    const loading = localClient
      ? loadLocalSwitcher(localClient, current.nodeLabel)
      : withLocalGroup(token ? loadHubSwitcher(getHubBaseUrl(), token, t('ni.ungrouped')) : Promise.resolve(EMPTY), thisOne, thisComputer?.label ?? '');
    loading.then(
      (answer) => {
        if (mine !== generation.current) return;
        setData(answer);
        setLoading(false);
      },
      (err: unknown) => {
        if (mine !== generation.current) return;
        setError(err ?? new Error('load failed'));
        setLoading(false);
      },
    );
  };
  useEffect(() => {
    load();
    return () => {
      generation.current++;
    };
    // Loaded once per opening; the retry loads again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const node = data.nodes.find((n) => n.nodeId === nodeId);
  const project = node?.projects.find((p) => p.id === projectId);
  const labelOf = (id: string) => {
    const known = data.nodes.find((n) => n.nodeId === id);
    return known ? known.label || known.nodeId : id;
  };
  const go = (route: string) => {
    onClose();
    navigate(route);
  };
  const runAction = (action: ChromeAction) => {
    onClose();
    // After the sheet is gone, so that a dialog the action opens gets the focus.
    setTimeout(action.onSelect, 0);
  };

  const tagText = (status: string) => {
    const tag = statusTag(status);
    return 'key' in tag ? t(tag.key) : tag.text;
  };

  const openChat = (node: SwitcherNode, c: SwitcherChat) => {
    pushRecentSession({
      fleetId: node.fleetId,
      nodeId: node.nodeId,
      nodeLabel: node.label || node.nodeId,
      projectId: c.projectId,
      projectName: c.projectName,
      sessionId: c.sessionId,
      sessionName: c.name,
    });
    go(chatRoute(node, !!localClient || node.fleetId === LOCAL_ID, c.projectId, c.sessionId));
  };
  const chooseNode = (n: SwitcherNode) => {
    setQuery('');
    setNodeId(n.nodeId);
    setProjectId(null);
    setLevel('projects');
  };
  const chooseProject = (n: SwitcherNode, id: string) => {
    setQuery('');
    setNodeId(n.nodeId);
    setProjectId(id);
    setLevel('chats');
  };

  const untitled = t('ws.untitledTask');
  const searching = query.trim() !== '';
  const hits = useMemo(() => searchSwitcher(data, query, untitled), [data, query, untitled]);

  let body;
  if (error) {
    body = <ErrorState onRetry={load}>{errorText(error)}</ErrorState>;
  } else if (loading && data.nodes.length === 0) {
    body = <Spinner />;
  } else if (searching) {
    body =
      hits.length === 0 ? (
        <div className="cq-sw-empty">{t('cmdk.empty')}</div>
      ) : (
        <section className="cq-sw-section" data-section="search">
          {hits.map((hit) => (
            <SearchHit
              key={hitKey(hit)}
              hit={hit}
              untitled={untitled}
              current={current.sessionId}
              tagText={tagText}
              onNode={chooseNode}
              onProject={chooseProject}
              onChat={openChat}
            />
          ))}
        </section>
      );
  } else if (level === 'nodes') {
    body = data.groups.map((group) => {
      const nodes = data.nodes.filter((n) => n.fleetId === group.id);
      return (
        <section key={group.id} className="cq-sw-section" data-group={group.id}>
          {group.name && (
            <h3 className="cq-sw-head">
              {group.name} <span className="cq-sw-count">{group.nodeCount}</span>
            </h3>
          )}
          {nodes.length === 0 ? (
            <div className="cq-sw-empty">{t('sw.emptyNodes')}</div>
          ) : (
            nodes.map((n) => (
              <button
                key={n.nodeId}
                type="button"
                className="cq-sw-item"
                data-node-id={n.nodeId}
                onClick={() => chooseNode(n)}
              >
                <span className={'cq-sw-dot' + (n.online ? ' is-on' : '')} aria-hidden="true" />
                <span className="cq-sw-title">{n.label || n.nodeId}</span>
                {!n.online && <span className="cq-tag">{t('sw.offline')}</span>}
                <span className="cq-sw-count">{n.projects.length}</span>
                <Icon name="chevronRight" size={14} />
              </button>
            ))
          )}
        </section>
      );
    });
  } else if (level === 'projects') {
    body =
      !node || node.projects.length === 0 ? (
        <div className="cq-sw-empty">{t('sw.emptyProjects')}</div>
      ) : (
        node.projects.map((p) => (
          <button
            key={p.id}
            type="button"
            className="cq-sw-item"
            data-project-id={p.id}
            onClick={() => node && chooseProject(node, p.id)}
          >
            <Icon name="folder" size={15} />
            <span className="cq-sw-title">{p.name}</span>
            <span className="cq-sw-count">{p.sessionCount}</span>
            <Icon name="chevronRight" size={14} />
          </button>
        ))
      );
  } else {
    const chats = chatsOf(node, projectId);
    body = (
      <>
        {recent.length > 0 && (
          <section className="cq-sw-section" data-section="recent">
            <h3 className="cq-sw-head">{t('sw.recent')}</h3>
            {recent.map((r) => (
              <button
                key={r.nodeId + '/' + r.projectId + '/' + r.sessionId}
                type="button"
                className="cq-sw-item"
                data-session-id={r.sessionId}
                onClick={() => go(chatRoute(r, r.fleetId === LOCAL_ID, r.projectId, r.sessionId))}
              >
                <Icon name="clock" size={15} />
                <span className="cq-sw-title">{r.sessionName || t('ws.untitledTask')}</span>
                <span className="cq-sw-sub">{[labelOf(r.nodeId), r.projectName || r.projectId].filter(Boolean).join(' · ')}</span>
              </button>
            ))}
          </section>
        )}
        <section className="cq-sw-section" data-section="sessions">
          <h3 className="cq-sw-head">{t('sw.sessions')}</h3>
          {chats.length === 0 ? (
            <div className="cq-sw-empty">{t('sw.emptySessions')}</div>
          ) : (
            chats.map((c) => (
              <button
                key={c.projectId + '/' + c.sessionId}
                type="button"
                className="cq-sw-item"
                data-session-id={c.sessionId}
                aria-current={c.sessionId === current.sessionId || undefined}
                onClick={() => node && openChat(node, c)}
              >
                <Icon name="chat" size={15} />
                <span className="cq-sw-title">{c.name || t('ws.untitledTask')}</span>
                {projectId === null && <span className="cq-sw-sub">{c.projectName}</span>}
                <span className="cq-tag cq-sw-status" data-status={c.status}>
                  {tagText(c.status)}
                </span>
                {c.sessionId === current.sessionId && <span className="cq-tag cq-sw-current">{t('sw.current')}</span>}
              </button>
            ))
          )}
        </section>
      </>
    );
  }

  return (
    <Dialog title={t('sw.title')} icon="switch" className="cq-switcher" onClose={onClose}>
      {actions && actions.length > 0 && (
        <section className="cq-sw-actions" aria-label={t('sw.navGroup')}>
          {actions.map((a) => (
            <button key={a.id} type="button" className={'cq-sw-action' + (a.active ? ' is-active' : '')} data-action={a.id} onClick={() => runAction(a)}>
              {a.icon && <Icon name={a.icon} size={14} />}
              <span>{a.label}</span>
            </button>
          ))}
        </section>
      )}
      <label className="cq-sw-search">
        <Icon name="search" size={14} />
        <input
          type="search"
          value={query}
          placeholder={t('sw.searchPlaceholder')}
          aria-label={t('sw.searchPlaceholder')}
          autoComplete="off"
          spellCheck={false}
          autoFocus
          data-testid="switcher-search"
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            // Enter takes the first hit: a few words and Enter jump there.
            if (e.key !== 'Enter' || e.nativeEvent.isComposing || hits.length === 0) return;
            e.preventDefault();
            const first = hits[0];
            if (first.kind === 'chat') openChat(first.node, first.chat);
            else if (first.kind === 'project') chooseProject(first.node, first.project.id);
            else chooseNode(first.node);
          }}
        />
      </label>
      <nav className="cq-sw-crumbs">
        <button type="button" className="cq-link-btn" data-crumb="node" onClick={() => setLevel('nodes')}>
          {node ? node.label || node.nodeId : t('sw.pickNode')}
        </button>
        {node && (
          <>
            <Icon name="chevronRight" size={12} />
            <button type="button" className="cq-link-btn" data-crumb="project" onClick={() => setLevel('projects')}>
              {project ? project.name : t('sw.pickProject')}
            </button>
          </>
        )}
      </nav>
      <div className="cq-sw-body" data-level={searching ? 'search' : level}>
        {body}
      </div>
    </Dialog>
  );
}

const hitKey = (hit: SwitcherHit) =>
  hit.kind === 'node'
    ? 'n:' + hit.node.fleetId + '/' + hit.node.nodeId
    : hit.kind === 'project'
      ? 'p:' + hit.node.fleetId + '/' + hit.node.nodeId + '/' + hit.project.id
      : 's:' + hit.node.fleetId + '/' + hit.node.nodeId + '/' + hit.chat.projectId + '/' + hit.chat.sessionId;

interface SearchHitProps {
  hit: SwitcherHit;
  untitled: string;
  current: string | undefined;
  tagText: (status: string) => string;
  onNode: (node: SwitcherNode) => void;
  onProject: (node: SwitcherNode, projectId: string) => void;
  onChat: (node: SwitcherNode, chat: SwitcherChat) => void;
}

/** One search hit: a node goes to its projects, a project to its chats, a chat opens. */
function SearchHit({ hit, untitled, current, tagText, onNode, onProject, onChat }: SearchHitProps) {
  const nodeLabel = hit.node.label || hit.node.nodeId;
  if (hit.kind === 'node') {
    return (
      <button type="button" className="cq-sw-item" data-hit="node" data-node-id={hit.node.nodeId} onClick={() => onNode(hit.node)}>
        <span className={'cq-sw-dot' + (hit.node.online ? ' is-on' : '')} aria-hidden="true" />
        <span className="cq-sw-title">{nodeLabel}</span>
        <span className="cq-sw-count">{hit.node.projects.length}</span>
        <Icon name="chevronRight" size={14} />
      </button>
    );
  }
  if (hit.kind === 'project') {
    return (
      <button type="button" className="cq-sw-item" data-hit="project" data-project-id={hit.project.id} onClick={() => onProject(hit.node, hit.project.id)}>
        <Icon name="folder" size={15} />
        <span className="cq-sw-title">{hit.project.name}</span>
        <span className="cq-sw-sub">{nodeLabel}</span>
        <Icon name="chevronRight" size={14} />
      </button>
    );
  }
  const c = hit.chat;
  return (
    <button type="button" className="cq-sw-item" data-hit="chat" data-session-id={c.sessionId} aria-current={c.sessionId === current || undefined} onClick={() => onChat(hit.node, c)}>
      <Icon name="chat" size={15} />
      <span className="cq-sw-title">{c.name || untitled}</span>
      <span className="cq-sw-sub">{[nodeLabel, c.projectName].filter(Boolean).join(' · ')}</span>
      <span className="cq-tag cq-sw-status" data-status={c.status}>
        {tagText(c.status)}
      </span>
    </button>
  );
}
