// The composer's slash commands: matching for the palette, parsing and the help text.

export interface SlashCommand {
  name: string;
  aliases: readonly string[];
  arg: string;
  description: string;
}

export const slashCommands: readonly SlashCommand[] = [
  { name: '/help', aliases: ['/h', '/?'], arg: '', description: '显示可用命令' },
  { name: '/new', aliases: [], arg: '', description: '新建会话' },
  { name: '/clear', aliases: [], arg: '', description: '清空会话（新建一个替换当前）' },
  { name: '/rename', aliases: [], arg: '<名称>', description: '重命名当前会话' },
  {
    name: '/connect',
    aliases: ['/llm', '/provider'],
    arg: '[配置] [模型]',
    description: '选择 LLM 配置（先选配置再选模型；不带参数列出可选配置）',
  },
  { name: '/model', aliases: [], arg: '<id>', description: '在当前 LLM 配置内切换模型（不带参数显示可选模型）' },
  { name: '/models', aliases: [], arg: '', description: '列出可用模型' },
  { name: '/sessions', aliases: [], arg: '', description: '列出当前项目的会话' },
  { name: '/tools', aliases: [], arg: '', description: '列出当前项目可用工具' },
  { name: '/mcp', aliases: [], arg: '', description: '列出 MCP 服务' },
  { name: '/settings', aliases: [], arg: '', description: '打开节点配置' },
  { name: '/projects', aliases: [], arg: '', description: '打开项目管理' },
  { name: '/interrupt', aliases: ['/stop'], arg: '', description: '中断当前运行的任务' },
  { name: '/resume', aliases: [], arg: '', description: '继续（等待审批/提问时）' },
];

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

export function slashHelpLines(): string[] {
  return slashCommands.map((c) => `${c.name}${c.arg ? ' ' + c.arg : ''}  ${c.description}`);
}

export function unknownCommandText(name: string): string {
  return `未知命令：${name}（输入 /help 查看）`;
}
