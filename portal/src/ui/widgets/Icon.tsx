import type { SVGProps } from 'react';
import { ICON_STROKE, ICONS, isIconName, type IconName } from './icons';

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'name'> {
  /** A name of the set; other names draw nothing. */
  name: IconName | (string & {});
  size?: number;
}

/** A named line icon; a name outside the set draws an empty box rather than failing. */
export function Icon({ name, size = 16, ...rest }: IconProps) {
  // The artwork is this module's own constant markup (see icons.ts), never outside input.
  const markup = isIconName(name) ? ICONS[name] : '';
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      {...ICON_STROKE}
      aria-hidden="true"
      focusable="false"
      {...rest}
      dangerouslySetInnerHTML={{ __html: markup }}
    />
  );
}
