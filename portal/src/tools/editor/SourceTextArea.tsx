// The source editor's text area, left uncontrolled: React never writes an older text back into it after an
// input event, so a key the editor takes without a render (useTypingBurst) keeps its character. The editor's
// text is put in whenever it draws another one, in this component's layout effect, which runs before the
// editor's own (they read the text area's selection and size after a new text).

import { useLayoutEffect, type RefObject, type TextareaHTMLAttributes } from 'react';

export interface SourceTextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'defaultValue'> {
  areaRef: RefObject<HTMLTextAreaElement>;
  text: string;
  /** True while the text area holds typing the editor has not taken yet: it is ahead, not behind. */
  holds: () => boolean;
}

export function SourceTextArea({ areaRef, text, holds, ...rest }: SourceTextAreaProps) {
  useLayoutEffect(() => {
    const el = areaRef.current;
    if (el && !holds() && el.value !== text) el.value = text;
  });
  return <textarea ref={areaRef} {...rest} />;
}
