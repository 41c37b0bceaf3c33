import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HtmlPreview } from './HtmlPreview';
import { STORE_PREVIEW_COMMAND } from './previewFrameSource';

const w = window as unknown as Record<string, unknown>;
const PAGE = '<!DOCTYPE html><html><head><script>document.title = "ran"</script></head><body>x</body></html>';

/** The desktop shell, answering store calls with `answer` (an Error rejects with its text). */
function desktopShell(answer: (html: string, n: number) => unknown) {
  let n = 0;
  const invoke = vi.fn(async (cmd: string, args?: { html?: string }) => {
    if (cmd !== STORE_PREVIEW_COMMAND) throw `unexpected ${cmd}`;
    const value = await answer(args?.html ?? '', ++n);
    if (value instanceof Error) throw value.message;
    return value;
  });
  w.__VY_SHELL__ = { invoke };
  return invoke;
}

/** The page a browser frame holds: its sealing page's own frame and policy. */
function sealed(frame: HTMLIFrameElement | null) {
  const outer = new DOMParser().parseFromString(frame?.getAttribute('srcdoc') ?? '', 'text/html');
  const inner = outer.querySelector('iframe');
  return {
    page: inner?.getAttribute('srcdoc') ?? null,
    sandbox: inner?.getAttribute('sandbox') ?? null,
    policy: outer.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '',
  };
}

async function mount(srcdoc = PAGE) {
  const view = render(<HtmlPreview srcdoc={srcdoc} status="ready" />);
  await act(async () => {});
  return { view, frame: () => view.container.querySelector('iframe.hp-frame') as HTMLIFrameElement | null };
}

beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  delete w.__VY_SHELL__;
  vi.restoreAllMocks();
});

describe('HtmlPreview frame source', () => {
  it('in a browser shows the page as srcdoc in a frame with scripts only, sealed in a page that lets no frame load anything', async () => {
    const { frame } = await mount();
    const { page, sandbox, policy } = sealed(frame());
    expect(page).toBe(PAGE);
    expect(sandbox).toBe('allow-scripts');
    expect(policy).toContain("frame-src 'none'");
    expect(policy).toContain("connect-src 'none'");
    expect(frame()?.hasAttribute('src')).toBe(false);
    expect(frame()?.getAttribute('sandbox')).toBe('allow-scripts');
  });

  it('in the desktop loads a one-time address of the shell, and a reload asks for a new one', async () => {
    const invoke = desktopShell((_html, n) => ({ url: `vyagent://preview/${String(n).padStart(32, '0')}` }));
    const { view, frame } = await mount();
    expect(invoke).toHaveBeenCalledWith(STORE_PREVIEW_COMMAND, { html: PAGE });
    expect(frame()?.getAttribute('src')).toBe(`vyagent://preview/${'1'.padStart(32, '0')}`);
    expect(frame()?.hasAttribute('srcdoc')).toBe(false);
    expect(frame()?.getAttribute('sandbox')).toBe('allow-scripts');

    fireEvent.click(view.getAllByRole('button')[0]);
    await act(async () => {});
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(frame()?.getAttribute('src')).toBe(`vyagent://preview/${'2'.padStart(32, '0')}`);
  });

  it('shows no frame until the address has come, and falls back to srcdoc when the shell refuses', async () => {
    let release: (v: unknown) => void = () => {};
    desktopShell(() => new Promise((r) => (release = r)));
    const { view, frame } = await mount();
    expect(frame()).toBeNull();
    expect(view.container.querySelector('.hp-overlay')).not.toBeNull();
    await act(async () => release(new Error('the preview document is too large')));
    // The page still shows, with its scripts off under the app's policy.
    expect(sealed(frame()).page).toBe(PAGE);
  });

  it('falls back to srcdoc in a shell without the command, or on an answer without an address', async () => {
    desktopShell(() => new Error('Command store_html_preview not found'));
    const first = await mount();
    expect(sealed(first.frame()).page).toBe(PAGE);
    cleanup();
    desktopShell(() => ({ url: 42 }));
    const second = await mount();
    expect(sealed(second.frame()).page).toBe(PAGE);
  });

  it('mounts the frame on the page itself when it arrives, never first on an empty one', async () => {
    for (const desktop of [false, true]) {
      if (desktop) desktopShell((_html, n) => ({ url: `vyagent://preview/${String(n).padStart(32, '0')}` }));
      const view = render(<HtmlPreview srcdoc="" status="loading" />);
      await act(async () => {});
      // Every document the frame ever took, as React set it: a second one would be a second navigation.
      const seen: string[] = [];
      const note = (records: MutationRecord[]) => {
        for (const r of records)
          for (const node of r.type === 'childList' ? Array.from(r.addedNodes) : [r.target])
            for (const f of node instanceof Element ? [node, ...Array.from(node.querySelectorAll('iframe'))] : [])
              if (f.matches('iframe.hp-frame')) seen.push(f.getAttribute('src') ?? sealed(f as HTMLIFrameElement).page ?? '');
      };
      const watch = new MutationObserver(note);
      watch.observe(view.container, { subtree: true, childList: true, attributes: true, attributeFilter: ['src', 'srcdoc'] });
      view.rerender(<HtmlPreview srcdoc={PAGE} status="ready" />);
      await act(async () => {});
      note(watch.takeRecords());
      watch.disconnect();
      expect(seen).toEqual([desktop ? `vyagent://preview/${'1'.padStart(32, '0')}` : PAGE]);
      cleanup();
    }
  });
});
