// The chat's provider and model: the node's and the project's configurations read per chat, the selectors'
// and commands' choices sent to the node and remembered for the project's new chats.
import { useEffect, useRef, useState } from 'react';
import {
  autoLlmChoice,
  clearLlmPreference,
  defaultModelOf,
  fallbackLlmChoice,
  readLlmPreference,
  writeLlmPreference,
  type LlmDefaults,
  type LlmProvider,
} from './llmChoice';
import type { ModelSource } from './llmCommands';
import type { RichComposerProps } from './composerTypes';

interface ProjectLlmConfig extends ModelSource {
  model?: string;
  hasApiKey?: boolean;
  providers?: Array<{ id?: string; hasApiKey?: boolean }>;
  activeProviderId?: string;
}

/** The project has a key of its own, or its active provider has one. */
function projectHasKeyOf(config: ProjectLlmConfig | null): boolean {
  if (!config) return false;
  return !!config.hasApiKey || !!config.providers?.find((p) => p?.id === config.activeProviderId)?.hasApiKey;
}

type NodeLlm = { providers: LlmProvider[]; defaults: LlmDefaults };

export function useLlmSelection(props: RichComposerProps, onError: (message: string) => void) {
  const { client, projectId, sessionId, nodeId } = props;
  // null until read, and after a failed read: a failure must not look like every provider vanished.
  const [nodeLlm, setNodeLlm] = useState<NodeLlm | null>(null);
  const [project, setProject] = useState<ProjectLlmConfig | null>(null);
  const [projectHasKey, setProjectHasKey] = useState<boolean | null>(null);
  const [providerId, setProviderId] = useState(props.sessionProviderId ?? '');
  const [model, setModel] = useState(props.sessionModel ?? '');
  const userPicked = useRef(false);
  const seenProviders = useRef<LlmProvider[]>([]);
  const onChanged = useRef(props.onSessionChanged);
  onChanged.current = props.onSessionChanged;
  const providers = nodeLlm?.providers ?? [];

  useEffect(() => setProviderId(props.sessionProviderId ?? ''), [props.sessionProviderId]);
  useEffect(() => setModel(props.sessionModel ?? ''), [props.sessionModel]);

  useEffect(() => {
    let live = true;
    setProjectHasKey(null);
    Promise.resolve()
      .then(() => client.getNodeLlm<{ providers?: LlmProvider[] } & LlmDefaults>())
      .then((answer) => {
        if (!live) return;
        const list = Array.isArray(answer?.providers) ? answer.providers : [];
        setNodeLlm({ providers: list, defaults: { defaultProviderId: answer?.defaultProviderId, globalIsDefault: answer?.globalIsDefault } });
      })
      .catch(() => live && setNodeLlm(null));
    Promise.resolve()
      .then(() => client.getConfig<ProjectLlmConfig>(projectId))
      .then((answer) => {
        if (!live) return;
        setProject(answer ?? null);
        setProjectHasKey(projectHasKeyOf(answer ?? null));
      })
      .catch(() => {
        if (!live) return;
        setProject(null);
        setProjectHasKey(false);
      });
    return () => {
      live = false;
    };
  }, [client, projectId, sessionId, props.llmCheckKey]);

  const remember = (id: string, chosen: string) => nodeId && writeLlmPreference(nodeId, projectId, { providerId: id, model: chosen });

  // Until the user picks a provider, the composer follows the node's default (or the stored preference on the start screen).
  useEffect(() => {
    if (userPicked.current || !nodeLlm) return;
    const preferred = !sessionId && nodeId ? readLlmPreference(nodeId, projectId) : null;
    const choice = autoLlmChoice({
      chosenProviderId: providerId,
      sessionProviderId: props.sessionProviderId,
      projectHasKey,
      providers: nodeLlm.providers,
      defaults: nodeLlm.defaults,
      preferred,
    });
    if (!choice) return;
    setProviderId(choice.providerId);
    if (choice.model) setModel(choice.model);
    if (preferred && preferred.providerId !== choice.providerId) remember(choice.providerId, choice.model);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nodeLlm, projectHasKey]);

  // A provider or model removed from the node's configuration must not stay chosen; the chat is told.
  useEffect(() => {
    if (!nodeLlm) return;
    const before = seenProviders.current;
    seenProviders.current = nodeLlm.providers;
    const next = fallbackLlmChoice(before, nodeLlm.providers, { providerId, model });
    if (!next) return;
    setProviderId(next.providerId);
    setModel(next.model);
    if (next.providerId) remember(next.providerId, next.model);
    else if (nodeId) clearLlmPreference(nodeId, projectId);
    if (!sessionId) return;
    const change = next.providerChanged ? (next.providerId ? { providerId: next.providerId, model: next.model } : { providerId: '' }) : { model: next.model };
    Promise.resolve()
      .then(() => client.setSessionLlm(projectId, sessionId, change))
      .then(() => onChanged.current?.())
      .catch((e: unknown) => onError(e instanceof Error ? e.message : String(e)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nodeLlm]);

  const provider = providers.find((p) => p.id === providerId) ?? null;
  const modelSource: ModelSource | null = providerId ? provider : project;
  const shownModel = model || (providerId ? defaultModelOf(provider) : (project?.model ?? ''));

  /** Chooses a provider ("" = the project's own) and its model; a refused change returns to the previous provider. */
  const chooseProvider = async (id: string, given: string) => {
    userPicked.current = true;
    const previous = providerId;
    const next = providers.find((p) => p.id === id) ?? null;
    const chosen = given || defaultModelOf(next);
    setProviderId(id);
    setModel(chosen);
    remember(id, chosen);
    if (sessionId === null) return; // the start screen only remembers the choice for its new chat
    try {
      const answer = await client.setSessionLlm<{ model?: string } | undefined>(projectId, sessionId, given ? { providerId: id, model: given } : { providerId: id });
      if (answer?.model) {
        setModel(answer.model);
        remember(id, answer.model);
      }
      onChanged.current?.();
    } catch (e) {
      const back = defaultModelOf(providers.find((p) => p.id === previous));
      setProviderId(previous);
      setModel(back);
      remember(previous, back);
      throw e;
    }
  };

  const chooseModel = async (chosen: string) => {
    setModel(chosen);
    if (providerId) remember(providerId, chosen);
    if (sessionId === null) return;
    await client.setSessionLlm(projectId, sessionId, { model: chosen });
    onChanged.current?.();
  };

  return { providers, project, providerId, model: shownModel, modelSource, chooseProvider, chooseModel };
}

export type LlmSelection = ReturnType<typeof useLlmSelection>;
