// The composer's slash commands: matching for the palette, parsing and the help text, in the label set's
// language.

import { formatLabel, type ConsoleLabelKey, type ConsoleLabels } from '../../ui/labels';

export interface SlashCommand {
  name: string;
  aliases: readonly string[];
  /** The argument as typed literally ("<id>"), or the label that names it in the user's language. */
  arg: string | { label: ConsoleLabelKey };
  /** The label that describes the command. */
  description: ConsoleLabelKey;
}

export const slashCommands: readonly SlashCommand[] = [
  { name: '/help', aliases: ['/h', '/?'], arg: '', description: 'slashHelp' },
  { name: '/new', aliases: [], arg: '', description: 'slashNew' },
  { name: '/clear', aliases: [], arg: '', description: 'slashClear' },
  { name: '/rename', aliases: [], arg: { label: 'slashArgName' }, description: 'slashRename' },
  { name: '/connect', aliases: ['/llm', '/provider'], arg: { label: 'slashArgConnect' }, description: 'slashConnect' },
  { name: '/model', aliases: [], arg: '<id>', description: 'slashModel' },
  { name: '/models', aliases: [], arg: '', description: 'slashModels' },
  { name: '/sessions', aliases: [], arg: '', description: 'slashSessions' },
  { name: '/tools', aliases: [], arg: '', description: 'slashTools' },
  { name: '/mcp', aliases: [], arg: '', description: 'slashMcp' },
  { name: '/settings', aliases: [], arg: '', description: 'slashSettings' },
  { name: '/projects', aliases: [], arg: '', description: 'slashProjects' },
  { name: '/interrupt', aliases: ['/stop'], arg: '', description: 'slashInterrupt' },
  { name: '/resume', aliases: [], arg: '', description: 'slashResume' },
];

/** A command's argument as the palette and the help show it. */
export function slashArgText(command: SlashCommand, labels: Readonly<ConsoleLabels>): string {
  return typeof command.arg === 'string' ? command.arg : labels[command.arg.label];
}

const byName = new Map<string, SlashCommand>();
for (const command of slashCommands) {
  byName.set(command.name, command);
  for (const alias of command.aliases) byName.set(alias, command);
}

/**
 * Commands for the palette while `text` is a command name being typed, in table order. A blank after the
 * name ends it, also a trailing one: the palette completes "/rename" to "/rename " and must then let Enter
 * run what was typed, or a command whose argument is optional could never run bare from the keyboard.
 */
export function matchSlashCommands(text: string): SlashCommand[] {
  const typed = text.trimStart().toLowerCase();
  if (!typed.startsWith('/') || /\s/.test(typed)) return [];
  return slashCommands.filter((c) => c.name.startsWith(typed) || c.aliases.some((a) => a.startsWith(typed)));
}

/** The lower-cased command name and its trimmed argument, or null when the text is no command. */
export function parseSlashCommand(text: string): { name: string; arg: string } | null {
  const trimmed = text.trim();
  if (!trimmed.startsWith('/')) return null;
  const blank = trimmed.search(/\s/);
  if (blank < 0) return { name: trimmed.toLowerCase(), arg: '' };
  return { name: trimmed.slice(0, blank).toLowerCase(), arg: trimmed.slice(blank + 1).trim() };
}

/** The main name of a command given by name or alias; the name itself when unknown. */
export function canonicalCommand(name: string): string {
  return byName.get(name.toLowerCase())?.name ?? name;
}

/** Whether the text starts with a known command or alias. */
export function isSlashCommand(text: string): boolean {
  const parsed = parseSlashCommand(text);
  return parsed !== null && byName.has(parsed.name);
}

export function slashHelpLines(labels: Readonly<ConsoleLabels>): string[] {
  return slashCommands.map((c) => {
    const arg = slashArgText(c, labels);
    return `${c.name}${arg ? ' ' + arg : ''}  ${labels[c.description]}`;
  });
}

export function unknownCommandText(name: string, labels: Readonly<ConsoleLabels>): string {
  return formatLabel(labels.slashUnknown, { name });
}
