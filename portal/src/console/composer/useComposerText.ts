// The composer's text kept out of React's renders, and its drafts per chat. The field holds the text and a
// ref reads it; a keystroke changes state only when something shown depends on it (empty or not, the slash
// commands that match), so typing a message renders nothing but the field.
import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { NodeClient } from '../../lib/node';
import { createDraftSaver } from './draftSaver';
import type { RichInputHandle } from './RichInput';
import { matchSlashCommands, type SlashCommand } from './slashCommands';

const NO_COMMANDS: readonly SlashCommand[] = [];

export interface ComposerTextOptions {
  client: NodeClient;
  projectId: string;
  /** null on the start screen. */
  sessionId: string | null;
  /** The start screen's draft from the host. */
  draft?: string;
  seed?: { id: number | string; text: string } | null;
  onEntryDraft?(text: string): void;
  /** Any change of the text, typed or written. */
  onTextChange?(text: string): void;
  /** Another chat came in front: what belonged to the previous one goes. */
  onFreshChat?(): void;
}

export interface ComposerText {
  /** The text the field holds now. */
  ref: { readonly current: string };
  /** Whether the text is blank. */
  empty: boolean;
  /** The commands matching the command name being typed, else none. */
  commands: readonly SlashCommand[];
  /** Replaces the text (a reset, a completion, a send); `saveDraft` saves it as the chat's draft at once. */
  write(text: string, saveDraft?: boolean): void;
  /** The user's change, as the field reports it. */
  typed(text: string): void;
}

export function useComposerText(input: RefObject<RichInputHandle>, options: ComposerTextOptions): ComposerText {
  const { client, projectId, sessionId } = options;
  const textRef = useRef('');
  const [empty, setEmpty] = useState(true);
  const [commands, setCommands] = useState<readonly SlashCommand[]>(NO_COMMANDS);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  // What the text decides for the page: set only when it differs, so an ordinary key renders nothing.
  const derive = (text: string) => {
    textRef.current = text;
    setEmpty(text.trim() === '');
    const next = matchSlashCommands(text);
    setCommands((shown) => (sameCommands(shown, next) ? shown : next.length === 0 ? NO_COMMANDS : next));
    optionsRef.current.onTextChange?.(text);
  };
  const write = (text: string) => {
    input.current?.setValue(text);
    derive(text);
  };

  // Drafts are saved on the node per chat (on the start screen, handed to the host); a chat switch saves the old chat's text first.
  const saver = useMemo(
    () =>
      createDraftSaver<string | null>((chat, draft) => {
        if (chat === null) optionsRef.current.onEntryDraft?.(draft);
        else void client.setSessionDraft(projectId, chat, draft).catch(() => undefined);
      }),
    [client, projectId],
  );

  // A chat's saved draft fills the field until the user types; a late answer never overwrites typing. The
  // field starts afresh when another chat comes in front, never on a first run that comes after the user's
  // first keys (on a loaded machine a keystroke can reach a chat opened a moment ago before this effect),
  // nor when only the node's client changes under the same chat.
  const editedRef = useRef(false);
  const shownChatRef = useRef<string | undefined>(undefined);
  useEffect(() => {
    const chat = `${projectId}\u0000${sessionId ?? ''}`;
    const previous = shownChatRef.current;
    shownChatRef.current = chat;
    if (previous !== chat && (previous !== undefined || !editedRef.current)) {
      editedRef.current = false;
      write(sessionId === null ? (optionsRef.current.draft ?? '') : '');
      optionsRef.current.onFreshChat?.();
    }
    let live = true;
    if (sessionId !== null) {
      Promise.resolve()
        .then(() => client.getState(projectId, sessionId))
        .then((state) => {
          const draft = typeof state?.draft === 'string' ? state.draft : '';
          if (live && !editedRef.current && draft !== '') write(draft);
        })
        .catch(() => undefined);
    }
    return () => {
      live = false;
      saver.flush();
    };
  }, [client, projectId, saver, sessionId]);

  // The start screen's draft comes from the host and may arrive late; typing always wins.
  useEffect(() => {
    if (sessionId === null && !editedRef.current) write(options.draft ?? '');
  }, [options.draft]);

  // A starter picked on the start screen replaces the text as if typed.
  const seedId = options.seed?.id;
  useEffect(() => {
    const seed = optionsRef.current.seed;
    if (!seed) return;
    editedRef.current = true;
    write(seed.text);
    requestAnimationFrame(() => input.current?.moveCaretToEnd());
  }, [seedId]);

  return {
    ref: textRef,
    empty,
    commands,
    write: (text, saveDraft = false) => {
      write(text);
      if (saveDraft) saver.saveNow(sessionId, text);
    },
    typed: (text) => {
      editedRef.current = true;
      derive(text);
      saver.change(sessionId, text);
    },
  };
}

function sameCommands(a: readonly SlashCommand[], b: readonly SlashCommand[]): boolean {
  return a.length === b.length && a.every((c, i) => c === b[i]);
}
