// The three commands that link a new device with an enrollment code. They are shown for copying and pasted
// into a shell on the device, so nothing that could break out of the command line may go into them: the
// code must be letters, digits, "-" and "_", and the Hub address a plain http(s) URL.

/** Shown in place of a code in the first-device guide, in every language. */
export const CODE_PLACEHOLDER = '<接入码>';

/** Where the node's container image is published. */
export const IMAGE_REGISTRY = 'ghcr.io';

const SAFE_CODE = /^[A-Za-z0-9_-]{1,128}$/;
// Characters a URL may hold that a POSIX shell would not read as part of one word.
const SHELL_SPECIAL = /[\s'"`$\\;&|<>(){}*?!#~^]/;

export const isSafeEnrollCode = (code: string) => SAFE_CODE.test(code);

/** The Hub address as it goes into a command, without a trailing slash; null when it is not a plain http(s) URL. */
export function commandHubAddress(base: string): string | null {
  const trimmed = base.trim().replace(/\/+$/, '');
  if (!/^https?:\/\/[^/]/i.test(trimmed) || SHELL_SPECIAL.test(trimmed)) return null;
  try {
    const url = new URL(trimmed);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  } catch {
    return null;
  }
  return trimmed;
}

export interface EnrollCommands {
  hot: string;
  serve: string;
  docker: string;
}

/** The commands, or which of the two inputs kept them back, so that the page can say why none are shown. */
export type EnrollCommandsResult = { ok: true; commands: EnrollCommands } | { ok: false; refused: 'address' | 'code' };

/** The commands for a code (or the guide's placeholder); none when the address or the code is unsafe. */
export function enrollCommands(hubBase: string, code: string): EnrollCommandsResult {
  const hub = commandHubAddress(hubBase);
  if (hub === null) return { ok: false, refused: 'address' };
  if (code !== CODE_PLACEHOLDER && !isSafeEnrollCode(code)) return { ok: false, refused: 'code' };
  const commands: EnrollCommands = {
    hot: 'vyagent link --hub ' + hub + ' --code ' + code,
    serve: 'HUB_URL=' + hub + ' HUB_ENROLL_CODE=' + code + ' pnpm run server',
    docker: [
      'docker run -d -p 8787:8787 -v vyagent-data:/data \\',
      '  -e HUB_URL=' + hub + ' -e HUB_ENROLL_CODE=' + code + ' \\',
      '  ' + IMAGE_REGISTRY + '/<owner>/vyagent-server',
    ].join('\n'),
  };
  return { ok: true, commands };
}
