// Keeps a render error where it happened: the failing page, tab, panel or dialog body shows a short
// message with Retry, and the rest of the app goes on working. The error is reported on the console.

import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { useLabels } from '../labels/LabelsProvider';
import { Icon } from './Icon';

export interface ErrorBoundaryProps {
  /** Names the place in the console report ("page:workspace", "tab:f:a.txt"). */
  place: string;
  message: ReactNode;
  retryLabel: ReactNode;
  /** A new value clears a shown error (the route moved on, another tab came to the front). */
  resetKey?: unknown;
  className?: string;
  children?: ReactNode;
}

interface State {
  error: Error | null;
  /** Retry mounts the children afresh. */
  generation: number;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  state: State = { error: null, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[render] ${this.props.place}:`, error, info.componentStack ?? '');
  }

  componentDidUpdate(previous: ErrorBoundaryProps): void {
    if (this.state.error && previous.resetKey !== this.props.resetKey) this.retry();
  }

  retry = (): void => this.setState((s) => ({ error: null, generation: s.generation + 1 }));

  render(): ReactNode {
    const { error, generation } = this.state;
    if (!error) return <Fragment key={generation}>{this.props.children}</Fragment>;
    return (
      <div className={'render-error' + (this.props.className ? ' ' + this.props.className : '')} role="alert" data-boundary={this.props.place}>
        <Icon name="info" size={18} className="render-error-icon" />
        <div className="render-error-text">{this.props.message}</div>
        {error.message && <div className="render-error-detail">{error.message}</div>}
        <button type="button" className="cq-btn cq-small render-error-retry" onClick={this.retry}>
          <Icon name="refresh" size={13} />
          {this.props.retryLabel}
        </button>
      </div>
    );
  }
}

/** A boundary with the console's texts: for console tabs, tool panels and dialog bodies. */
export function PanelBoundary(props: Omit<ErrorBoundaryProps, 'message' | 'retryLabel'>) {
  const labels = useLabels();
  return <ErrorBoundary {...props} message={labels.renderFailed} retryLabel={labels.retryNow} />;
}
