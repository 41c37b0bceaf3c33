// A project's start screen, shown while no tab is open: the first message's composer (no chat exists yet:
// sending creates one), the model guide or starter prompts, and a drop target for files.

import { useEffect, useMemo, useState, type DragEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { NodeClient } from '../../lib/node';
import type { OutgoingAttachment } from '../chat/composerContract';
import { ModelGuide, Starters } from '../chat/ModelGuide';
import { anyProviderHasKey } from '../chat/useModelCheck';
import { RichComposer, type SendChoice } from '../composer/Composer';
import { filesFromDataTransfer, normalizeFiles } from '../composer/dataTransfer';
import { readEntryDraft, writeEntryDraft } from './entryDraft';
import './startScreen.css';

export interface StartScreenProps {
  client: NodeClient;
  projectId: string;
  /** Changes whenever the model settings may have changed: readiness is asked again. */
  llmCheckKey?: unknown;
  /** Starts a chat with the first message; answers the failure text, or null when it went. */
  onStart(text: string, attachments: OutgoingAttachment[], choice: SendChoice): Promise<string | null>;
  onOpenSettings?(): void;
  onOpenLlmSettings?(): void;
  onOpenCloudAccount?(): void;
  onOpenProjects?(): void;
  onOpenFile?(path: string): void;
  onNewSession?(): void;
  /** Files pasted around the console for the start screen. */
  pastedFiles?: readonly File[] | null;
  onPastedFilesConsumed?(): void;
}

const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');

export function StartScreen(props: StartScreenProps) {
  const { client, projectId, onPastedFilesConsumed } = props;
  const labels = useLabels();
  const node = client.descriptor.id;
  const draft = useMemo(() => readEntryDraft(node, projectId), [node, projectId]);
  const [ready, setReady] = useState<boolean | null>(null);
  const [seed, setSeed] = useState<{ id: number; text: string } | null>(null);
  const [incoming, setIncoming] = useState<File[] | null>(null);
  const [over, setOver] = useState(false);

  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(() => client.getNodeLlm())
      .then((answer) => {
        const has = anyProviderHasKey(answer);
        if (live && has !== null) setReady(has);
      })
      // Unknown readiness shows the starters; a send without a model fails with its own message.
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [client, props.llmCheckKey]);

  // Files pasted for the start screen join the composer like dropped ones.
  useEffect(() => {
    if (!props.pastedFiles || props.pastedFiles.length === 0) return;
    setIncoming([...props.pastedFiles]);
    onPastedFilesConsumed?.();
  }, [props.pastedFiles, onPastedFilesConsumed]);

  const onDragOver = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    // Claimed here: the console's own drop handling (the pasted-files dialog and its hint) stays out of
    // it. The drop itself still passes on, so the console knows the drag ended.
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = 'copy';
    setOver(true);
  };
  const onDrop = (e: DragEvent) => {
    const files = filesFromDataTransfer(e.dataTransfer);
    if (files.length === 0) return;
    e.preventDefault();
    void normalizeFiles(files).then(setIncoming);
  };

  return (
    <div
      className={'cq-start' + (over ? ' cq-start-over' : '')}
      data-testid="start-screen"
      onDragOver={onDragOver}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOver(false);
      }}
      // Heard on the way down: the composer keeps a drop on itself from the screen.
      onDropCapture={() => setOver(false)}
      onDrop={onDrop}
    >
      <div className="cq-start-inner">
        <div className="cq-start-mark">
          <Icon name="robot" size={40} />
          <div className="cq-start-title">{labels.emptyChat}</div>
        </div>
        {ready === false ? (
          <ModelGuide onOpenCloudAccount={props.onOpenCloudAccount} onOpenLlmSettings={props.onOpenLlmSettings} />
        ) : (
          <Starters onPick={(text) => setSeed((s) => ({ id: (s?.id ?? 0) + 1, text }))} />
        )}
        <div className="cq-start-composer">
          <RichComposer
            client={client}
            projectId={projectId}
            sessionId={null}
            status="idle"
            seed={seed}
            contextUsage={null}
            height={null}
            nodeId={node}
            llmCheckKey={props.llmCheckKey}
            llmMissing={ready === false}
            empty
            draft={draft}
            onEntryDraft={(text) => writeEntryDraft(node, projectId, text)}
            incomingFiles={incoming}
            onIncomingFilesConsumed={() => setIncoming(null)}
            onSend={props.onStart}
            onInterrupt={() => undefined}
            onResume={() => undefined}
            onNewSession={props.onNewSession}
            onOpenSettings={props.onOpenSettings}
            onOpenLlmSettings={props.onOpenLlmSettings}
            onOpenProjects={props.onOpenProjects}
            onOpenFile={props.onOpenFile}
          />
        </div>
      </div>
      {over && (
        <div className="cq-drop-veil" aria-hidden="true">
          <Icon name="upload" size={22} />
          <span>{labels.attach}</span>
        </div>
      )}
    </div>
  );
}
