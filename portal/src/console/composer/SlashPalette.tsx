// The list of slash commands matching the command name being typed in the composer.
import type { Ref } from 'react';
import { useLabels } from '../../ui/labels';
import { slashArgText, type SlashCommand } from './slashCommands';

export function SlashPalette(props: {
  listRef: Ref<HTMLUListElement>;
  commands: readonly SlashCommand[];
  selected: number;
  onHover(index: number): void;
  onPick(command: SlashCommand): void;
}) {
  const labels = useLabels();
  return (
    <ul ref={props.listRef} className="cq-slash-palette" role="listbox" aria-label={labels.cmdPalette}>
      {props.commands.map((c, i) => (
        <li
          key={c.name}
          role="option"
          aria-selected={i === props.selected}
          className={i === props.selected ? 'cq-active' : undefined}
          onMouseEnter={() => props.onHover(i)}
          onMouseDown={(e) => {
            e.preventDefault();
            props.onPick(c);
          }}
        >
          <b>{c.name}</b> {c.arg && <span className="cq-muted">{slashArgText(c, labels)}</span>} <span>{labels[c.description]}</span>
        </li>
      ))}
    </ul>
  );
}
