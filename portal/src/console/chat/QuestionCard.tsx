import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { formatLabel, useLabels, type ConsoleLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { punctuation } from '../../i18n';
import type { PendingQuestion } from '../../lib/node';
import { MarkdownView } from '../../ui/markdown';
import { shortId } from './approvals';
import { KEEP_CLEAR } from './keepClear';
import { optionClass } from './questionOptions';
import { QuestionDrafts } from './questionDrafts';

const KIND_LABELS: Record<string, keyof ConsoleLabels> = {
  ask: 'questionAsk',
  plan: 'questionPlan',
  directory: 'questionDirectory',
};
const FIELD_MAX_PX = 120;

export interface QuestionCardProps {
  questions: readonly PendingQuestion[];
  onAnswer(questionId: string, answer: string): void;
}

function OptionButton({ option, onClick }: { option: string; onClick(): void }) {
  const labels = useLabels();
  const cls = optionClass(option);
  if (cls === 'other') {
    return (
      <button type="button" className="cq-btn cq-small" onClick={onClick}>
        {option}
      </button>
    );
  }
  const approve = cls === 'approve';
  return (
    <button type="button" className={'cq-btn cq-small ' + (approve ? 'cq-allow' : 'cq-danger')} data-option={option} onClick={onClick}>
      <Icon name={approve ? 'check' : 'close'} size={13} />
      {approve ? labels.questionApprove : labels.questionReject}
    </button>
  );
}

function AnswerField({ draft, onDraft, onSubmit }: { draft: string; onDraft(text: string): void; onSubmit(): void }) {
  const labels = useLabels();
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = Math.min(el.scrollHeight, FIELD_MAX_PX) + 'px';
  }, [draft]);
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    if (draft.trim() !== '') onSubmit();
  };
  return (
    <div className="cq-question-answer">
      <textarea
        ref={ref}
        rows={1}
        value={draft}
        placeholder={labels.questionPlaceholder}
        onChange={(e) => onDraft(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <button type="button" className="cq-btn cq-small cq-primary" disabled={draft.trim() === ''} onClick={onSubmit}>
        {labels.questionSubmit}
      </button>
    </div>
  );
}

/** The agent's questions waiting for an answer: option buttons and, where allowed, a free answer. */
export const QuestionCard = memo(function QuestionCard({ questions, onAnswer }: QuestionCardProps) {
  const labels = useLabels();
  const drafts = useRef<QuestionDrafts | null>(null);
  drafts.current ??= new QuestionDrafts();
  const [, setVersion] = useState(0);
  const [large, setLarge] = useState(false);

  // Synced while rendering, so that a stored draft shows together with its question.
  const ids = questions.map((q) => q.id).join('\u0000');
  const synced = useRef<string | null>(null);
  if (synced.current !== ids) {
    synced.current = ids;
    drafts.current.sync(questions.map((q) => q.id), Date.now());
  }

  useEffect(() => {
    if (!large) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) {
        e.preventDefault();
        setLarge(false);
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [large]);

  if (questions.length === 0) return null;
  const title = formatLabel(labels.questionsTitle, { n: questions.length });
  return (
    <section className={large ? 'cq-questions cq-large' : 'cq-questions'} aria-label={title} {...KEEP_CLEAR}>
      <div className="cq-panel-title">
        <Icon name="question" size={14} />
        <span>{title}</span>
        <button type="button" className="cq-link-btn cq-questions-size" onClick={() => setLarge((v) => !v)}>
          {large ? labels.questionsCollapse : labels.questionsExpand}
        </button>
      </div>
      {questions.map((q) => {
        const kind = typeof q.kind === 'string' && KIND_LABELS[q.kind] ? labels[KIND_LABELS[q.kind]!] : String(q.kind ?? '');
        const options = Array.isArray(q.options) ? q.options.map((o) => String(o)) : [];
        const draft = drafts.current!.get(q.id);
        const setDraft = (text: string) => {
          drafts.current!.set(q.id, text);
          setVersion((v) => v + 1);
        };
        const suggested = typeof q.suggestedPath === 'string' ? q.suggestedPath : '';
        return (
          <div key={q.id} className="cq-question" data-question={q.id}>
            <div className="cq-question-head">
              [{kind}] <span className="cq-muted">{shortId(q.id)}</span>
            </div>
            <MarkdownView className="cq-question-text" text={typeof q.question === 'string' ? q.question : ''} />
            {q.kind === 'directory' && suggested !== '' && (
              <div className="cq-question-path">
                suggestedPath: {suggested}
                {q.writable === true && punctuation(labels.lang).aside(labels.questionWritable)}
              </div>
            )}
            {options.length > 0 && (
              <div className="cq-question-options">
                {options.map((o, i) => (
                  <OptionButton key={i} option={o} onClick={() => onAnswer(q.id, o)} />
                ))}
              </div>
            )}
            {q.allowText === true && <AnswerField draft={draft} onDraft={setDraft} onSubmit={() => onAnswer(q.id, draft.trim())} />}
          </div>
        );
      })}
    </section>
  );
});
