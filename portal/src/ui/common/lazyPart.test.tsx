import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from '../widgets/ErrorBoundary';
import { lazyPart } from './lazyPart';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const Greeting = ({ name }: { name: string }) => <p>hello {name}</p>;

describe('lazyPart', () => {
  it('shows the fallback until the code has come, then the part with its props', async () => {
    let arrive!: () => void;
    const Part = lazyPart(() => new Promise<typeof Greeting>((resolve) => (arrive = () => resolve(Greeting))), <span>loading</span>);
    render(<Part name="ada" />);
    expect(screen.getByText('loading')).toBeTruthy();
    arrive();
    expect(await screen.findByText('hello ada')).toBeTruthy();
  });

  it('asks for the code again when a failed part is retried, instead of failing from the first answer', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi.fn<() => Promise<typeof Greeting>>().mockRejectedValueOnce(new Error('chunk missing')).mockResolvedValue(Greeting);
    const Part = lazyPart(load);
    render(
      <ErrorBoundary place="test" message="failed" retryLabel="retry">
        <Part name="bob" />
      </ErrorBoundary>,
    );
    expect(await screen.findByText('chunk missing')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'retry' }));
    expect(await screen.findByText('hello bob')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
