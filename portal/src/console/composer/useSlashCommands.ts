// What the composer's slash commands do: each command run against the node and the console, its listing
// shown under the field, "/rename" without a name asking for one.
import { useState } from 'react';
import { punctuation } from '../../i18n';
import { formatLabel, useLabels } from '../../ui/labels';
import { providerDisplayName } from '../../ui/common/providerName';
import { connectLines, findLlmConfig, modelLines, splitConnectArg } from './llmCommands';
import { canonicalCommand, parseSlashCommand, slashHelpLines, unknownCommandText } from './slashCommands';
import type { RichComposerProps } from './composerTypes';
import type { LlmSelection } from './useLlmSelection';

/** Commands that act on the chat itself, meaningless before it exists. */
const CHAT_COMMANDS: ReadonlySet<string> = new Set(['/rename', '/interrupt', '/resume']);

export type CommandResult = { title: string; lines: string[] };

export function useSlashCommands(props: RichComposerProps, llm: LlmSelection, setError: (message: string | null) => void) {
  const labels = useLabels();
  const { client, projectId, sessionId } = props;
  const [result, setResult] = useState<CommandResult | null>(null);
  const [renaming, setRenaming] = useState(false);

  const renameTo = async (name: string) => {
    if (sessionId === null) return;
    await client.renameSession(projectId, sessionId, name);
    props.onSessionChanged?.();
  };

  /** Runs the command typed in `raw`; false when it was refused (the text then stays). */
  const run = async (raw: string): Promise<boolean> => {
    const parsed = parseSlashCommand(raw)!;
    const name = canonicalCommand(parsed.name);
    // On the start screen no chat exists yet: a command about the chat says so instead of passing silently.
    if (sessionId === null && CHAT_COMMANDS.has(name)) {
      setError(formatLabel(labels.cmdNeedsChat, { cmd: name }));
      return false;
    }
    const list = async (title: string, load: () => Promise<string[]>) => {
      const lines = await load();
      setResult({ title: `${labels.cmdResult} · ${title}`, lines: lines.length > 0 ? lines : ['—'] });
    };
    switch (name) {
      case '/help':
        setResult({ title: labels.cmdPalette, lines: slashHelpLines(labels) });
        return true;
      case '/new':
      case '/clear':
        props.onNewSession?.();
        return true;
      case '/rename':
        if (!parsed.arg) {
          setRenaming(true);
          return true;
        }
        await renameTo(parsed.arg);
        return true;
      case '/connect': {
        if (!parsed.arg) {
          setResult({
            title: labels.llmConfig,
            lines: connectLines(llm.providers, llm.providerId, (llm.project?.models ?? []).length > 0, { ...labels, builtinName: labels.builtinModelName }),
          });
          return true;
        }
        const { config, model } = splitConnectArg(parsed.arg);
        const found = findLlmConfig(llm.providers, config, labels.builtinModelName);
        if (found === null) {
          setError(punctuation(labels.lang).labelled(labels.unknownLlmConfig, config));
          return false;
        }
        await llm.chooseProvider(found === '' ? '' : found.id, model);
        const shown = found === '' ? labels.projectConfig : providerDisplayName(found, labels.builtinModelName);
        setResult({ title: labels.llmConfig, lines: [shown + (model ? ` · ${model}` : '')] });
        return true;
      }
      case '/model':
        if (parsed.arg) {
          await llm.chooseModel(parsed.arg);
          return true;
        }
        setResult({ title: labels.cmdModels, lines: modelLines(llm.modelSource, labels.nonChatModel) });
        return true;
      case '/models':
        setResult({ title: labels.cmdModels, lines: modelLines(llm.modelSource, labels.nonChatModel) });
        return true;
      case '/tools':
        await list('/tools', async () =>
          ((await client.listTools<any[]>(projectId)) ?? []).map((t) => `${t.name}  —  ${t.description || t.category || ''}`),
        );
        return true;
      case '/mcp':
        await list('/mcp', async () =>
          ((await client.listMcp<any[]>(projectId)) ?? []).map((s) => `${s.name}  (${s.type})  ${s.url || s.command || ''}`),
        );
        return true;
      case '/sessions':
        await list('/sessions', async () =>
          ((await client.listSessions<any>(projectId)) ?? []).map((s) => `${s.name || labels.untitledSession}  [${s.status}]  ${s.model ?? ''}`),
        );
        return true;
      case '/settings':
        props.onOpenSettings?.();
        return true;
      case '/projects':
        props.onOpenProjects?.();
        return true;
      case '/interrupt':
        props.onInterrupt();
        return true;
      case '/resume':
        props.onResume();
        return true;
      default:
        setError(unknownCommandText(parsed.name, labels));
        return false;
    }
  };

  return { run, result, closeResult: () => setResult(null), renaming, stopRenaming: () => setRenaming(false), renameTo };
}
