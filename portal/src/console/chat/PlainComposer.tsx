import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { composerControls, type ComposerProps } from './composerContract';

/**
 * A plain text input for sending and steering: Enter sends, Shift+Enter breaks the line. It holds the
 * composer's place below the chat until the rich composer replaces it.
 */
export const PlainComposer = memo(function PlainComposer(props: ComposerProps) {
  const labels = useLabels();
  const controls = composerControls(props.status);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const textRef = useRef(text);
  textRef.current = text;

  const seedId = props.seed?.id;
  useEffect(() => {
    if (props.seed) setText(props.seed.text);
    // Only a new seed replaces the text, hence the id alone as dependency.
  }, [seedId]);

  const send = async () => {
    const message = text.trim();
    if (message === '' || sending) return;
    setText('');
    setSending(true);
    const failure = await props.onSend(message, []);
    setSending(false);
    // Give the text back unless the user already typed something new.
    if (failure !== null && textRef.current === '') setText(message);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    void send();
  };

  return (
    <div className="cq-composer" data-keep-clear="" style={props.height !== null ? { height: props.height } : undefined}>
      <div className="cq-composer-row">
        <textarea
          className="cq-composer-input"
          value={text}
          rows={2}
          placeholder={controls.running ? labels.steerPlaceholder : labels.sendPlaceholder}
          aria-label={labels.send}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="cq-composer-actions">
          {controls.canResume && (
            <button type="button" className="cq-btn cq-small" data-action="resume" onClick={props.onResume}>
              <Icon name="play" size={13} />
              {labels.resume}
            </button>
          )}
          {controls.canStop && (
            <button type="button" className="cq-btn cq-small cq-danger" data-action="interrupt" onClick={props.onInterrupt}>
              <Icon name="stop" size={13} />
              {controls.waiting ? labels.stopTask : labels.interrupt}
            </button>
          )}
          <button
            type="button"
            className="cq-btn cq-small cq-primary"
            data-action="send"
            disabled={text.trim() === '' || sending}
            onClick={() => void send()}
          >
            <Icon name="send" size={13} />
            {labels.send}
          </button>
        </div>
      </div>
    </div>
  );
});
