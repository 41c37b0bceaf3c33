// The six summary tiles of the workspace page: devices online, workspaces, and the chats by state.

import { useI18n } from '../../i18n';
import { FigureTile, FigureTiles, type FigureTone } from '../../ui/widgets/FigureTile';
import { Tooltip } from '../../ui/widgets/Tooltip';
import type { TaskFilter } from './TasksTab';
import type { TaskCounts } from './workspaceModel';

export interface SummaryTilesProps {
  online: number;
  total: number;
  projects: number;
  counts: TaskCounts;
  onNodes: () => void;
  onProjects: () => void;
  onTasks: (filter: TaskFilter) => void;
}

interface Tile {
  key: string;
  accent: FigureTone;
  icon: string;
  value: string;
  label: string;
  hint: string;
  live?: boolean;
  onClick: () => void;
}

export function SummaryTiles({ online, total, projects, counts, onNodes, onProjects, onTasks }: SummaryTilesProps) {
  const { t } = useI18n();
  const tiles: Tile[] = [
    { key: 'online', accent: 'green', icon: 'server', value: online + '/' + total, label: 'ws.nodesOnline', hint: 'ws.viewNodes', onClick: onNodes },
    { key: 'projects', accent: 'blue', icon: 'layers', value: String(projects), label: 'deviceGroup.thProjects', hint: 'ws.viewProjects', onClick: onProjects },
    { key: 'running', accent: 'violet', icon: 'play', value: String(counts.running), label: 'cw.runningCount', hint: 'ws.viewRunning', live: counts.running > 0, onClick: () => onTasks('running') },
    { key: 'waiting', accent: 'amber', icon: 'bell', value: String(counts.waiting), label: 'cw.waitingCount', hint: 'ws.viewPending', onClick: () => onTasks('waiting') },
    { key: 'error', accent: 'red', icon: 'close', value: String(counts.error), label: 'ws.stError', hint: 'ws.viewError', onClick: () => onTasks('error') },
    { key: 'completed', accent: 'green', icon: 'check', value: String(counts.completed), label: 'ws.stCompleted', hint: 'ws.viewCompleted', onClick: () => onTasks('completed') },
  ];
  return (
    <FigureTiles>
      {tiles.map((tile) => (
        <Tooltip key={tile.key} content={t(tile.hint)}>
          <FigureTile name={tile.key} tone={tile.accent} icon={tile.icon} value={tile.value} label={t(tile.label)} live={tile.live} onClick={tile.onClick} />
        </Tooltip>
      ))}
    </FigureTiles>
  );
}
