import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { getCaptcha } from '../../lib/hub/accountApi';
import { getHubBaseUrl } from '../../lib/hub/session';
import { Tooltip } from './Tooltip';

export interface CaptchaAnswer {
  captchaId: string;
  svg: string;
}

export interface CaptchaProps {
  onPick: (answer: CaptchaAnswer) => void;
  /** The Hub to ask; the current Hub by default. */
  base?: string;
}

/**
 * The picture comes from the Hub as SVG markup. It is shown through an image element with a data URL:
 * an SVG loaded as an image cannot run script or load anything, whatever the markup holds.
 */
export function captchaImageSrc(svg: string): string {
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}

export function Captcha({ onPick, base }: CaptchaProps) {
  const { t } = useI18n();
  const [state, setState] = useState<{ kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; svg: string }>({ kind: 'loading' });
  const generation = useRef(0);
  const onPickRef = useRef(onPick);
  onPickRef.current = onPick;

  const load = useCallback(() => {
    // A later click supersedes an answer still on its way.
    const mine = ++generation.current;
    setState({ kind: 'loading' });
    getCaptcha(base ?? getHubBaseUrl()).then(
      (answer) => {
        if (mine !== generation.current) return;
        setState({ kind: 'ready', svg: answer.svg });
        onPickRef.current(answer);
      },
      () => {
        if (mine === generation.current) setState({ kind: 'failed' });
      },
    );
  }, [base]);

  useEffect(() => {
    load();
    return () => {
      generation.current++;
    };
  }, [load]);

  return (
    <Tooltip content={t('common.captchaRefresh')}>
      <button type="button" className="captcha-box" onClick={load} aria-label={t('common.captchaRefresh')}>
        {state.kind === 'ready' ? (
          <img src={captchaImageSrc(state.svg)} alt="" draggable={false} />
        ) : (
          <span className={state.kind === 'failed' ? 'captcha-msg error-text' : 'captcha-msg muted'}>
            {t(state.kind === 'failed' ? 'common.captchaFailed' : 'common.loading')}
          </span>
        )}
      </button>
    </Tooltip>
  );
}
