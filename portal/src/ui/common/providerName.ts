/** The stock names a built-in provider may carry; they show as the current language's name instead. */
export const BUILTIN_PROVIDER_NAMES: readonly string[] = ['Veyra大模型（内置）', 'Veyra大模型'];

export interface ProviderNameSource {
  name?: string | null;
  type?: string | null;
}

export function providerDisplayName(provider: ProviderNameSource, builtinName: string): string {
  const name = (provider.name ?? '').trim();
  if (provider.type === 'builtin' && (!name || BUILTIN_PROVIDER_NAMES.includes(name))) return builtinName;
  return name;
}
