// One highlighted row of the source editor. Memoised on its markup: a key changes one row, and the others
// are not handed to React (nor their markup compared) again.

import { memo } from 'react';

export const HighlightRow = memo(function HighlightRow({ html }: { html: string }) {
  return <div className="cq-hl-row" dangerouslySetInnerHTML={{ __html: html }} />;
});
