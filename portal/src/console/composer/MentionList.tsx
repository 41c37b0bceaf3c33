// The list under the composer of the project's files matching the "@" mention being typed.
import type { Ref } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { Mention, MentionHit } from './mentions';
import type { MentionList as Listing } from './useMentions';

export function MentionList(props: {
  listRef: Ref<HTMLUListElement>;
  mention: Mention;
  list: Listing;
  selected: number;
  onChoose(hit: MentionHit): void;
  onOpenFile?(path: string): void;
}) {
  const labels = useLabels();
  const { mention, list, selected } = props;
  return (
    <ul ref={props.listRef} className="cq-mention-list" role="listbox">
      {list === null ? (
        <li className="cq-muted">…</li>
      ) : list.hits.length === 0 ? (
        <li className="cq-muted">{mention.query === '' ? labels.fileMentionEmpty : labels.searchNoResult}</li>
      ) : (
        list.hits.map((hit, i) => (
          <li
            key={hit.path}
            role="option"
            aria-selected={i === selected}
            className={i === selected ? 'cq-active' : undefined}
            onMouseDown={(e) => {
              e.preventDefault();
              props.onChoose(hit);
            }}
          >
            <Icon name={hit.type === 'dir' ? 'folder' : 'file'} size={13} /> {hit.path}
            {hit.type === 'file' && props.onOpenFile && (
              <button
                type="button"
                className="cq-link-btn"
                onMouseDown={(e) => {
                  e.stopPropagation();
                  e.preventDefault();
                  props.onOpenFile?.(hit.path);
                }}
              >
                <Icon name="expand" size={12} />
              </button>
            )}
          </li>
        ))
      )}
      {list && list.overflow > 0 && <li className="cq-muted">{formatLabel(labels.fileMentionMore, { n: list.overflow }, labels.lang)}</li>}
    </ul>
  );
}
