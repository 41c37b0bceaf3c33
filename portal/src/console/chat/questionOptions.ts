// How the option words of an agent's question are shown. The answer sent is always the option's own text.

export type OptionClass = 'approve' | 'reject' | 'other';

const APPROVE = new Set(['approve', 'approved', 'yes', 'y', 'ok', 'true', '1', '同意', '批准', '允许', '确定', '可以']);
const REJECT = new Set(['reject', 'rejected', 'no', 'n', 'false', '0', '拒绝', '不同意', '取消']);

export function optionClass(option: string): OptionClass {
  const word = option.trim().toLowerCase();
  if (APPROVE.has(word)) return 'approve';
  if (REJECT.has(word)) return 'reject';
  return 'other';
}
