// The finance report's CSV export. The token travels in the Authorization header, never in the address,
// where it would end up in logs and the browser history. It is a plain fetch, not a Hub client call: the
// answer is a file, not the JSON envelope.

import { adminBillingExportUrl } from '../../../lib/hub/adminApi';
import { saveBlobFile } from '../../../lib/desktop';
import { exportFileName, type ReportRange } from './reportModel';

export async function exportBillingCsv(base: string, token: string, range: ReportRange): Promise<void> {
  const res = await fetch(adminBillingExportUrl(base, range), { method: 'GET', headers: { Authorization: 'Bearer ' + token } });
  // The same words in every language: the status number is what matters.
  if (!res.ok) throw new Error('导出失败 (' + res.status + ')');
  await saveBlobFile(exportFileName(range), await res.blob());
}
