// A command the node (or the gateway in front of it) refused. `code` is set only for failures the page
// treats specially: "clock_skew" when the command's time stamp was refused, so the page can ask the user
// to correct the computer's clock instead of showing a bare error.

export const CLOCK_SKEW = 'clock_skew';
/** A refusal that came without words of its own: the interface words it. */
const COMMAND_FAILED = 'command_failed';

export class GatewayCommandError extends Error {
  readonly command: string;
  readonly code: string | undefined;
  /** For "command_failed" (a refusal without words): what the interface's text names. */
  readonly params: { command: string } | undefined;

  constructor(command: string, message: string, code?: string) {
    super(message);
    this.name = 'GatewayCommandError';
    this.command = command;
    this.code = code;
    this.params = code === COMMAND_FAILED ? { command } : undefined;
  }
}

// The wordings nodes and gateways use when a time stamp lies outside their window.
const CLOCK_SKEW_PATTERNS = [/时间戳越界/, /请检查[\s\S]*时钟/, /clock\s+skew/i];

export function isClockSkewMessage(message: string): boolean {
  return CLOCK_SKEW_PATTERNS.some((p) => p.test(message));
}

/** The error of an ACK with ok=false. */
export function commandFailure(command: string, error: string): GatewayCommandError {
  if (error === '') return new GatewayCommandError(command, '指令失败（' + command + '）', COMMAND_FAILED);
  return new GatewayCommandError(command, error, isClockSkewMessage(error) ? CLOCK_SKEW : undefined);
}
