// The settings panel of one node: its AI model providers, its projects, and the tools and MCP servers of
// one project. A panel rather than a dialog of its own: hosts put it in a dialog or a tab.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { useUnsavedChanges } from '../../ui/widgets/Modal';
import { ProjectList, type ProjectSummary } from '../projects';
import { McpSection } from './McpSection';
import { mcpSavedKey, rowsFromAnswer, type McpRow } from './mcp';
import { ModelSection } from './ModelSection';
import { llmSavedKey, llmViewOf, type LlmView } from './providers';
import type { PanelStatus } from './status';
import { ToolsSection, type NodeTool } from './ToolsSection';
import './nodeSettings.css';

export type NodeSettingsSection = 'project' | 'llm' | 'tools' | 'mcp';
const ALL_SECTIONS: readonly NodeSettingsSection[] = ['project', 'llm', 'tools', 'mcp'];
const NAV_ORDER: readonly NodeSettingsSection[] = ['llm', 'project', 'tools', 'mcp'];
const NAV_LABEL = { llm: 'nsLlm', project: 'nsProject', tools: 'nsTools', mcp: 'nsMcp' } as const;
const NAV_ICON = { llm: 'cpu', project: 'folder', tools: 'list', mcp: 'layers' } as const;

export interface NodeSettingsDialogProps {
  client: NodeClient;
  projectId?: string | null;
  sections?: readonly NodeSettingsSection[];
  initialSection?: NodeSettingsSection;
  hideNav?: boolean;
  providerForm?: 'default' | 'guide';
  onChanged?: () => void;
  onLlmChanged?: () => void;
  onOpenTopup?: (amount: number | null, close: () => void) => void;
  onOpenProject?: (projectId: string) => void;
}


/** The first section shown: the asked one when visible, else the first visible one. */
export function firstSection(visible: readonly NodeSettingsSection[], initial?: NodeSettingsSection): NodeSettingsSection {
  if (initial && visible.includes(initial)) return initial;
  return visible[0] ?? 'llm';
}

export function NodeSettingsDialog(props: NodeSettingsDialogProps) {
  const { client, projectId = null, hideNav = false, providerForm = 'default' } = props;
  const labels = useLabels();
  const visible = props.sections && props.sections.length > 0 ? ALL_SECTIONS.filter((s) => props.sections!.includes(s)) : ALL_SECTIONS;
  const [section, setSection] = useState<NodeSettingsSection>(() => firstSection(visible, props.initialSection));
  const [view, setViewState] = useState<LlmView | null>(null);
  const [expanded, setExpandedState] = useState<Set<string>>(new Set());
  const [projects, setProjects] = useState<ProjectSummary[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<PanelStatus | null>(null);
  const [tools, setTools] = useState<NodeTool[] | null>(null);
  const [mcp, setMcp] = useState<McpRow[] | null>(null);
  // What the node holds, to tell unsaved edits: the dialog around the panel asks before it closes on them.
  const [llmSaved, setLlmSaved] = useState<string | null>(null);
  const [mcpSaved, setMcpSaved] = useState<string | null>(null);
  const llmDirty = view !== null && llmSaved !== null && llmSavedKey(view) !== llmSaved;
  const mcpDirty = mcp !== null && mcpSaved !== null && mcpSavedKey(mcp) !== mcpSaved;
  useUnsavedChanges(llmDirty || mcpDirty);
  // "Saved" speaks of what the node holds: the first edit after it (a removal as much as any) makes it
  // untrue, so it goes. Other lines (an error, a refreshed model list) stay, and so does the "Saved" of one
  // section while the other still has its edits.
  const wasDirty = useRef({ llm: false, mcp: false });
  useEffect(() => {
    const edited = (llmDirty && !wasDirty.current.llm) || (mcpDirty && !wasDirty.current.mcp);
    wasDirty.current = { llm: llmDirty, mcp: mcpDirty };
    if (edited) setStatus((s) => (s?.saved ? null : s));
  }, [llmDirty, mcpDirty]);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const readProjects = useCallback(async () => {
    try {
      const list = await client.listProjects<ProjectSummary>();
      if (live.current) setProjects((list ?? []).filter((p) => p && typeof p.id === 'string'));
    } catch (e) {
      if (live.current) setError(errorLabel(labels, e));
    }
  }, [client]);

  useEffect(() => {
    let current = true;
    Promise.resolve()
      .then(() => client.getNodeLlm())
      .then(
        (answer) => {
          if (!current) return;
          const next = llmViewOf(answer);
          setViewState(next);
          setLlmSaved(llmSavedKey(next));
          // Rows without a stored key open at once: they are the ones that still need something.
          setExpandedState(new Set(next.rows.filter((r) => !r.hasApiKey).map((r) => r.id)));
        },
        (e: unknown) => current && setError(errorLabel(labels, e)),
      );
    void readProjects();
    return () => {
      current = false;
    };
  }, [client, readProjects]);

  // Tools and servers belong to the project: they are read when their section first shows, and again
  // after the project changes.
  useEffect(() => {
    setTools(null);
    setMcp(null);
    setMcpSaved(null);
  }, [projectId]);
  const replaceMcp = (rows: McpRow[]) => {
    setMcp(rows);
    setMcpSaved(mcpSavedKey(rows));
  };
  useEffect(() => {
    if (!projectId) return;
    let current = true;
    if (section === 'tools' && tools === null) {
      Promise.resolve()
        .then(() => client.listTools<NodeTool[]>(projectId))
        .then(
          (answer) => current && setTools(Array.isArray(answer) ? answer.filter((t) => t && typeof t.name === 'string') : []),
          (e: unknown) => current && setError(errorLabel(labels, e)),
        );
    } else if (section === 'mcp' && mcp === null) {
      Promise.resolve()
        .then(() => client.listMcp(projectId))
        .then(
          (answer) => current && replaceMcp(rowsFromAnswer(answer)),
          (e: unknown) => current && setError(errorLabel(labels, e)),
        );
    }
    return () => {
      current = false;
    };
  }, [client, projectId, section, tools, mcp]);

  const statusRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (status) statusRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [status]);
  const statusNode = status ? (
    <div
      ref={statusRef}
      className={status.kind === 'ok' ? 'cq-ns-status' : 'cq-ns-status cq-err-text cq-ns-status-err'}
      role={status.kind === 'err' ? 'alert' : 'status'}
      data-testid="ns-status"
      data-kind={status.kind}
    >
      {status.text}
    </div>
  ) : null;

  const choose = (s: NodeSettingsSection) => {
    setSection(s);
    setStatus(null);
  };

  let body: React.ReactNode;
  if (view === null) {
    body = <div className="cq-muted">…</div>;
  } else if (section === 'llm') {
    body = (
      <ModelSection
        client={client}
        view={view}
        setView={(update) => setViewState((v) => (v ? update(v) : v))}
        expanded={expanded}
        setExpanded={(update) => setExpandedState((s) => update(new Set(s)))}
        providerForm={providerForm}
        status={status}
        setStatus={setStatus}
        setError={setError}
        onChanged={props.onChanged}
        onLlmChanged={props.onLlmChanged}
        onOpenTopup={props.onOpenTopup}
        onSaved={(saved) => setLlmSaved(llmSavedKey(saved))}
        statusNode={statusNode}
      />
    );
  } else if (section === 'project') {
    body = (
      <ProjectSection
        client={client}
        projects={projects}
        projectId={projectId}
        onOpen={props.onOpenProject}
        // The host's own project list follows every change made here.
        onChanged={async () => {
          await readProjects();
          props.onChanged?.();
        }}
        statusNode={statusNode}
      />
    );
  } else if (!projectId) {
    body = <div className="cq-muted">{labels.emptyProjects}</div>;
  } else if (section === 'tools') {
    body = (
      <>
        <ToolsSection tools={tools} />
        {statusNode}
      </>
    );
  } else {
    body = (
      <McpSection
        client={client}
        projectId={projectId}
        rows={mcp}
        setRows={(update) => setMcp((rows) => (rows ? update(rows) : rows))}
        replaceRows={replaceMcp}
        dirty={mcpDirty}
        setStatus={setStatus}
        statusNode={statusNode}
      />
    );
  }

  return (
    <div className={'cq-ns' + (hideNav ? ' cq-ns-nonav' : '')} data-testid="node-settings">
      {!hideNav && (
        <nav className="cq-ns-nav" aria-label={labels.settings}>
          {NAV_ORDER.filter((s) => visible.includes(s)).map((s) => (
            <button key={s} type="button" className={'cq-ns-nav-item' + (s === section ? ' cq-active' : '')} data-section={s} aria-current={s === section ? 'page' : undefined} onClick={() => choose(s)}>
              <Icon name={NAV_ICON[s]} size={15} />
              {labels[NAV_LABEL[s]]}
            </button>
          ))}
        </nav>
      )}
      <div className="cq-ns-content">
        {error && (
          <div className="cq-err-text cq-ns-error" role="alert">
            {error}
          </div>
        )}
        {body}
      </div>
    </div>
  );
}

function ProjectSection(props: {
  client: NodeClient;
  projects: ProjectSummary[];
  projectId: string | null;
  onOpen?: (id: string) => void;
  onChanged: () => unknown;
  statusNode: React.ReactNode;
}) {
  const labels = useLabels();
  const openCreate = useRef<(() => void) | null>(null);
  return (
    <div className="cq-ns-section" data-section="project">
      <div className="cq-ns-head">
        <span className="cq-muted">{labels.manageProjects}</span>
        <ConsoleButton size="sm" variant="primary" className="cq-new-project" onClick={() => openCreate.current?.()}>
          <Icon name="plus" size={12} />
          {labels.newProject}
        </ConsoleButton>
      </div>
      <ProjectList
        client={props.client}
        projects={props.projects}
        activeId={props.projectId}
        onOpen={(id) => props.onOpen?.(id)}
        onChanged={props.onChanged}
        openCreateRef={openCreate}
      />
      {props.statusNode}
    </div>
  );
}
