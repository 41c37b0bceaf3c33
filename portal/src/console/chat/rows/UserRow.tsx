import { memo, useState } from 'react';
import { punctuation } from '../../../i18n';
import { formatLabel, useLabels } from '../../../ui/labels';
import { foldHint, foldText } from '../../timeline/text';
import type { UserItem } from '../../timeline/types';
import { MessageAttachments } from './MessageAttachments';
import { useRowContext } from './rowContext';

export const UserRow = memo(function UserRow({ item }: { item: UserItem }) {
  const labels = useLabels();
  const ctx = useRowContext();
  const [unfolded, setUnfolded] = useState(false);
  const fold = foldText(item.text);
  const hint = foldHint(fold);
  let toggle = labels.tlUserFold;
  if (!unfolded) {
    toggle = labels.tlUserShowAll;
    if (hint) toggle += punctuation(labels.lang).aside(formatLabel(hint.kind === 'lines' ? labels.tlUserMoreLines : labels.tlUserMoreChars, { n: hint.count }, labels.lang));
  }
  return (
    <div className={item.steering ? 'cq-row cq-row-user cq-row-steer' : 'cq-row cq-row-user'} data-kind="user" data-id={item.id}>
      <div className="cq-user-bubble">
        {item.steering && <span className="cq-steer-tag">{labels.tlSteer}</span>}
        {item.attachments && (
          <MessageAttachments client={ctx.client} projectId={ctx.projectId} sessionId={ctx.sessionId} attachments={item.attachments} />
        )}
        {item.text !== '' && <div className="cq-user-text">{unfolded || !fold.folded ? item.text : fold.head}</div>}
        {fold.folded && (
          <button type="button" className="cq-link-btn cq-user-fold" onClick={() => setUnfolded((v) => !v)}>
            {toggle}
          </button>
        )}
      </div>
    </div>
  );
});
