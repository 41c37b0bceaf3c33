// The job form's text: one task per line, each optionally prefixed with its own target "@device" or
// "@device:workspace". Everything here is plain and synchronous so that a batch is checked whole before
// anything is sent: the first bad line stops the submission and names its line number.

export type JobKind = 'script' | 'ai';
export type JobMode = 'auto' | 'interactive' | 'plan' | 'discuss';

/** The form as typed: every field is text. */
export interface JobForm {
  kind: JobKind;
  nodeId: string;
  projectId: string;
  lines: string;
  mode: JobMode;
  timeoutSeconds: string;
  priority: string;
}

export const defaultJobForm = (): JobForm => ({
  kind: 'script',
  nodeId: '',
  projectId: '',
  lines: '',
  mode: 'auto',
  timeoutSeconds: '',
  priority: '',
});

/** One job of the create request; the key order is the one the Hub receives. */
export type JobItem = ScriptItem | AiItem;
interface ScriptItem {
  nodeId?: string;
  kind: 'script';
  projectId: string;
  command: string;
  timeoutSeconds?: number;
  priority?: number;
}
interface AiItem {
  nodeId?: string;
  kind: 'ai';
  projectId: string;
  prompt: string;
  mode: JobMode;
  priority?: number;
}

/** An item while its members are added one by one. */
interface ItemDraft {
  nodeId?: string;
  kind?: JobKind;
  projectId?: string;
  command?: string;
  timeoutSeconds?: number;
  prompt?: string;
  mode?: JobMode;
  priority?: number;
}

/** What the resolver needs of a device. */
export interface JobDevice {
  nodeId: string;
  label?: string | null;
}

export type JobLineReason = 'unknown_node' | 'ambiguous_node' | 'missing_task' | 'unparsable';

export class JobLineError extends Error {
  readonly line: number;
  readonly reason: JobLineReason;
  readonly detail: string;

  constructor(line: number, reason: JobLineReason, detail: string) {
    super(reason + ':' + detail);
    this.name = 'JobLineError';
    this.line = line;
    this.reason = reason;
    this.detail = detail;
  }
}

export const TIMEOUT_LIMIT_S = 300;

export interface JobLine {
  line: number;
  text: string;
}

/** The non-empty lines, trimmed, each with its 1-based number in the text as typed (blank lines counted). */
export function splitJobLines(text: string): JobLine[] {
  const out: JobLine[] = [];
  const raw = text.split(/\r?\n/);
  for (let i = 0; i < raw.length; i++) {
    const trimmed = raw[i]!.trim();
    if (trimmed !== '') out.push({ line: i + 1, text: trimmed });
  }
  return out;
}

type Resolver = (ref: string) => string | null;

const AMBIGUOUS = Symbol('ambiguous');

/**
 * A resolver over one device list: an exact id first, then a unique trimmed label (case matters). With no
 * device list at all the reference is taken as an id unchecked, since the Hub checks it anyway. It answers
 * null when nothing matches; several labels alike raise "ambiguous_node" (line 0: the caller knows the line).
 * The list is indexed once, so a large batch costs one look-up per line.
 */
function deviceResolver(devices: readonly JobDevice[]): Resolver {
  if (devices.length === 0) return (ref) => ref;
  const ids = new Set<string>();
  const byLabel = new Map<string, string | typeof AMBIGUOUS>();
  for (const d of devices) {
    ids.add(d.nodeId);
    if (d.label == null) continue;
    const label = d.label.trim();
    byLabel.set(label, byLabel.has(label) ? AMBIGUOUS : d.nodeId);
  }
  return (ref) => {
    if (ids.has(ref)) return ref;
    const found = byLabel.get(ref);
    if (found === AMBIGUOUS) throw new JobLineError(0, 'ambiguous_node', ref);
    return found ?? null;
  };
}

/** The device id a reference names among the devices, or null (see `deviceResolver`). */
export function resolveJobNode(ref: string, devices: readonly JobDevice[]): string | null {
  return deviceResolver(devices)(ref);
}

interface Prefix {
  token: string;
  ref: string;
  workspace: string;
  task: string;
}

/** The "@token rest" split of a line that starts with "@"; the token ends at the first white space. */
function splitPrefix(text: string): Prefix {
  const afterAt = text.slice(1);
  const gap = afterAt.search(/\s/);
  const token = gap < 0 ? afterAt : afterAt.slice(0, gap);
  const task = gap < 0 ? '' : afterAt.slice(gap).trim();
  const colon = token.indexOf(':');
  return {
    token,
    ref: colon < 0 ? token : token.slice(0, colon),
    workspace: colon < 0 ? '' : token.slice(colon + 1),
    task,
  };
}

export interface ParsedJobLine {
  nodeId?: string;
  projectId?: string;
  text: string;
}

export function parseJobLine(text: string, line: number, devices: readonly JobDevice[]): ParsedJobLine {
  return parseWith(text, line, deviceResolver(devices));
}

function parseWith(text: string, line: number, resolve: Resolver): ParsedJobLine {
  if (!text.startsWith('@')) return { text };
  const p = splitPrefix(text);
  if (p.token === '' || p.ref === '') throw new JobLineError(line, 'unparsable', text);
  let nodeId: string | null;
  try {
    nodeId = resolve(p.ref);
  } catch (e) {
    if (e instanceof JobLineError) throw new JobLineError(line, e.reason, e.detail);
    throw e;
  }
  // The device is checked before the task, so "@nosuch" alone reads as an unknown device.
  if (nodeId === null) throw new JobLineError(line, 'unknown_node', p.ref);
  if (p.task === '') throw new JobLineError(line, 'missing_task', p.token);
  return p.workspace === '' ? { nodeId, text: p.task } : { nodeId, projectId: p.workspace, text: p.task };
}

/** Whether the form can be sent: it has a task, and every line lacking its own device or workspace has the form's. */
export function isJobFormValid(form: JobForm): boolean {
  const lines = splitJobLines(form.lines);
  if (lines.length === 0) return false;
  let needsNode = false;
  let needsProject = false;
  for (const { text } of lines) {
    if (!text.startsWith('@')) {
      needsNode = needsProject = true;
      continue;
    }
    const p = splitPrefix(text);
    if (p.ref === '') needsNode = true;
    if (p.workspace === '') needsProject = true;
  }
  if (needsNode && form.nodeId.trim() === '') return false;
  if (needsProject && form.projectId.trim() === '') return false;
  return true;
}

/** A whole number written plainly ("12", "-3"); "2.5", "1e2" and "0x10" are not. */
function readInteger(text: string): number | null {
  const t = text.trim();
  if (!/^[+-]?\d+$/.test(t)) return null;
  const n = Number(t);
  return Number.isSafeInteger(n) ? n : null;
}

/** The time limit to send: a whole number of 1-300 seconds, else none (the device's default applies). */
export function jobTimeoutOf(form: JobForm): number | undefined {
  if (form.kind !== 'script') return undefined;
  const n = readInteger(form.timeoutSeconds);
  return n !== null && n >= 1 && n <= TIMEOUT_LIMIT_S ? n : undefined;
}

/** The priority to send: any whole number; empty or not whole sends none (the Hub's 0). */
export function jobPriorityOf(form: JobForm): number | undefined {
  return readInteger(form.priority) ?? undefined;
}

/** The create request's items, one per non-empty line, in order; raises the first line's error. */
export function buildJobItems(form: JobForm, devices: readonly JobDevice[]): JobItem[] {
  const defaultNode = form.nodeId.trim();
  const defaultProject = form.projectId.trim();
  const timeoutSeconds = jobTimeoutOf(form);
  const priority = jobPriorityOf(form);
  const resolve = deviceResolver(devices);
  const items: JobItem[] = [];
  for (const { line, text } of splitJobLines(form.lines)) {
    const parsed = parseWith(text, line, resolve);
    const nodeId = parsed.nodeId ?? defaultNode;
    const projectId = parsed.projectId ?? defaultProject;
    // Members are added in the request's key order (the device only when there is one).
    const item = (nodeId === '' ? {} : { nodeId }) as ItemDraft;
    item.kind = form.kind;
    item.projectId = projectId;
    if (form.kind === 'script') {
      item.command = parsed.text;
      if (timeoutSeconds !== undefined) item.timeoutSeconds = timeoutSeconds;
    } else {
      item.prompt = parsed.text;
      item.mode = form.mode;
    }
    if (priority !== undefined) item.priority = priority;
    items.push(item as JobItem);
  }
  return items;
}
