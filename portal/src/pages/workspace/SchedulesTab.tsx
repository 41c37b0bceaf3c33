// The scheduled-tasks tab: the user's schedules with their run history; it reports how many there are.
// Until that list is built here the panel stays empty; the page already hands it what it will need.

import type { Fleet } from '../../lib/hub/types';
import type { WorkspaceDevice } from './workspaceModel';

export interface SchedulesTabProps {
  fleets: Fleet[];
  nodes: WorkspaceDevice[];
  active: boolean;
  onCount: (count: number) => void;
}

export function SchedulesTab(_props: SchedulesTabProps) {
  return <div className="ws-panel-body" />;
}
