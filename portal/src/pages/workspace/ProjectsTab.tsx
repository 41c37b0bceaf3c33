// The workspaces tab: the workspaces across the user's devices, loaded page by page from the Hub when the
// tab is shown and again whenever `refreshKey` rises.
// Until that list is built here the panel stays empty; the page already hands it what it will need.

export interface ProjectsTabProps {
  active: boolean;
  refreshKey: number;
}

export function ProjectsTab(_props: ProjectsTabProps) {
  return <div className="ws-panel-body" />;
}
