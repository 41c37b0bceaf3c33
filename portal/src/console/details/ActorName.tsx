import { useLabels } from '../../ui/labels';
import { Tooltip } from '../../ui/widgets/Tooltip';
import type { Actor } from './turnTable';

export interface ActorNameProps {
  actor: Actor | null | undefined;
  names?: Readonly<Record<string, string>>;
  selfId?: string;
}

/** Who sent a message: this user, a named member of a shared node, someone else, or the local user. */
export function ActorName({ actor, names, selfId }: ActorNameProps) {
  const labels = useLabels();
  const id = actor?.id;
  if (!id) return <span className="cq-sd-actor">{labels.sdActorLocal}</span>;
  if (selfId && id === selfId) return <span className="cq-sd-actor cq-sd-actor-me">{labels.sdActorMe}</span>;
  const name = names && Object.prototype.hasOwnProperty.call(names, id) ? names[id] : '';
  return (
    <Tooltip content={id}>
      <span className="cq-sd-actor">{name || labels.sdActorOther}</span>
    </Tooltip>
  );
}
