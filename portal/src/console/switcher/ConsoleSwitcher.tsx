// The quick switcher: a sheet that jumps to any chat of any node the user reaches, level by level (nodes,
// projects, chats), with the recent chats first and the console's own actions on top.

import { useEffect, useRef, useState } from 'react';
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
import { chatRoute, chatsOf, LOCAL_ID, loadHubSwitcher, loadLocalSwitcher, statusTag, type SwitcherData } from './switcherData';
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
  /** The console's actions, offered above the lists. */
  actions?: readonly ChromeAction[];
}

type Level = 'nodes' | 'projects' | 'chats';
const EMPTY: SwitcherData = { groups: [], nodes: [] };

export function ConsoleSwitcher(props: ConsoleSwitcherProps) {
  if (!props.open) return null;
  return <SwitcherSheet {...props} />;
}

function SwitcherSheet({ onClose, current, localClient, actions }: ConsoleSwitcherProps) {
  const { t } = useI18n();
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
    const loading = localClient
      ? loadLocalSwitcher(localClient, current.nodeLabel)
      : token
        ? loadHubSwitcher(getHubBaseUrl(), token)
        : Promise.resolve(EMPTY);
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

  let body;
  if (error) {
    body = <ErrorState onRetry={load}>{errorText(error)}</ErrorState>;
  } else if (loading && data.nodes.length === 0) {
    body = <Spinner />;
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
                onClick={() => {
                  setNodeId(n.nodeId);
                  setProjectId(null);
                  setLevel('projects');
                }}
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
            onClick={() => {
              setProjectId(p.id);
              setLevel('chats');
            }}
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
                onClick={() => {
                  if (!node) return;
                  pushRecentSession({
                    fleetId: node.fleetId,
                    nodeId: node.nodeId,
                    nodeLabel: node.label || node.nodeId,
                    projectId: c.projectId,
                    projectName: c.projectName,
                    sessionId: c.sessionId,
                    sessionName: c.name,
                  });
                  go(chatRoute(node, !!localClient, c.projectId, c.sessionId));
                }}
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
      <div className="cq-sw-body" data-level={level}>
        {body}
      </div>
    </Dialog>
  );
}
