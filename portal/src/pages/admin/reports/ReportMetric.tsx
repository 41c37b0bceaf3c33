import type { ReactNode } from 'react';

export interface ReportMetricProps {
  label: string;
  value: ReactNode;
  sub?: ReactNode;
  negative?: boolean;
}

/** One figure of the finance report: its label on one line (the whole label as tooltip), the value, a sub-line. */
export function ReportMetric({ label, value, sub, negative }: ReportMetricProps) {
  return (
    <div className="admin-metric">
      <span className="admin-metric-label" title={label}>
        {label}
      </span>
      <span className={'admin-metric-value' + (negative ? ' is-neg' : '')}>{value}</span>
      {sub != null && sub !== '' && <span className="admin-metric-sub">{sub}</span>}
    </div>
  );
}
