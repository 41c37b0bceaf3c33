// The small highlighter's language table: comment and string syntax and the keywords of each family.

export interface LanguageDef {
  id: string;
  lineComment?: string;
  block?: readonly [open: string, close: string];
  quotes: string;
  keywords: ReadonlySet<string>;
}

const words = (text: string): ReadonlySet<string> => new Set(text.split(/\s+/).filter(Boolean));

const SCRIPT = words(`const let var function return if else for while break continue new class extends import from export
  default await async yield try catch finally throw typeof instanceof this super null undefined true false void delete in
  of switch case do static get set interface type enum implements public private protected readonly namespace declare as
  satisfies keyof infer is never unknown any number string boolean object symbol bigint`);
const PYTHON = words(`def class return if elif else for while break continue import from as pass raise try except finally
  with lambda yield global nonlocal and or not in is None True False self async await print`);
const SHELL = words('if then else elif fi for while do done case esac function return export local echo cd exit');
const SQL = words(`select from where insert into values update set delete create table drop alter join left right inner
  outer on group by order having limit offset as and or not null is in like distinct count sum avg min max`);
const GO = words(`package import func var const type struct interface map chan go defer return if else for range break
  continue switch case default nil true false make new`);
const JAVA = words(`class interface enum extends implements public private protected static final void int long double
  float boolean char byte short new return if else for while do switch case break continue try catch finally throw throws
  import package this super null true false abstract synchronized`);
const RUST = words(`fn let mut const struct enum impl trait for while loop if else match return use mod pub crate self
  super move ref where dyn async await true false`);
const CSS = words('important media supports keyframes import char');
const NONE: ReadonlySet<string> = new Set();

const C_BLOCK = ['/*', '*/'] as const;

const DEFS: ReadonlyArray<readonly [LanguageDef, string]> = [
  [
    { id: 'c', lineComment: '//', block: C_BLOCK, quotes: '"\'`', keywords: SCRIPT },
    'js jsx ts tsx mjs cjs json javascript typescript c cpp h hpp cs c++ cplusplus c# csharp objectivec objc proto protobuf graphql swift php',
  ],
  [{ id: 'java', lineComment: '//', block: C_BLOCK, quotes: '"\'', keywords: JAVA }, 'java kt kotlin dart scala groovy'],
  [{ id: 'go', lineComment: '//', block: C_BLOCK, quotes: '"\'`', keywords: GO }, 'go golang'],
  [{ id: 'rust', lineComment: '//', block: C_BLOCK, quotes: '"\'', keywords: RUST }, 'rs rust'],
  [{ id: 'py', lineComment: '#', quotes: '"\'', keywords: PYTHON }, 'py python rb ruby perl'],
  [
    { id: 'sh', lineComment: '#', quotes: '"\'', keywords: SHELL },
    'sh bash zsh shell console fish yml yaml toml ini conf dockerfile docker makefile make powershell ps1 lua r',
  ],
  [{ id: 'sql', lineComment: '--', block: C_BLOCK, quotes: '\'"', keywords: SQL }, 'sql'],
  [{ id: 'css', block: C_BLOCK, quotes: '"\'', keywords: CSS }, 'css scss less'],
  [{ id: 'markup', block: ['<!--', '-->'], quotes: '"\'', keywords: NONE }, 'html xml svg md markdown vue svelte'],
];

export const PLAIN_LANGUAGE: LanguageDef = { id: 'plain', quotes: '"\'', keywords: NONE };

/** Language names (lower case) to their definition. */
export const LANGUAGES: ReadonlyMap<string, LanguageDef> = new Map(
  DEFS.flatMap(([def, names]) => names.split(' ').map((name) => [name, def] as const)),
);

export function languageDef(name: string | null | undefined): LanguageDef {
  return (name && LANGUAGES.get(name.toLowerCase())) || PLAIN_LANGUAGE;
}
