import katex from 'katex/dist/katex.js';
import markdownit from 'markdown-it';
import { describe } from 'vitest';
import { pairedBench } from '../../../bench/paired';
import { clearHighlightCache } from './highlight';
import { clearFormulaCache, loadMath } from './mathSupport';
import { renderMarkdown } from './renderMarkdown';

// A long agent reply: prose with inline math, display math, code in several languages and a table,
// repeated to about 200 KB, against plain markdown-it rendering the same text. The gap is what
// highlighting, math, slugs and source lines add. Once every formula of the reply has been typeset (the
// view typesets them in idle time after its first paint, or an export did), rendering it again, for the
// view or for an export, takes each formula from the cache: goal at most twice markdown-it. The view's
// first rendering leaves every formula pending, so it costs about the same. The first full typeset (an
// export before the view has typeset anything) is held against markdown-it doing the same typesetting.

const SECTION = (i: number) => `## 第 ${i} 步：分析与实现

这一步我们修改 \`src/server/${i}.ts\`，让请求在 $O(n \\log n)$ 内完成；误差满足 $|\\epsilon| < 10^{-${i % 9}}$。
参考 https://example.com/docs/${i} 以及 [设计说明](#第-${i}-步分析与实现)。

$$
\\sum_{k=1}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}, \\quad \\int_0^1 e^{-x^2}\\,dx \\approx 0.7468
$$

\`\`\`ts
// handler ${i}
export async function handle${i}(req: Request): Promise<Response> {
  const body = await req.json() as { items: number[] };
  const sorted = body.items.slice().sort((a, b) => a - b);
  if (sorted.length === 0) return new Response("empty", { status: 400 });
  return Response.json({ median: sorted[Math.floor(sorted.length / 2)], n: ${i} });
}
\`\`\`

\`\`\`python
def score_${i}(rows):
    """Average of the valid rows."""
    valid = [r for r in rows if r is not None and r >= 0]
    return sum(valid) / len(valid) if valid else 0.0  # ${i}
\`\`\`

\`\`\`bash
for f in logs/*.log; do grep -c "ERROR ${i}" "$f"; done
\`\`\`

| 指标 | 之前 | 之后 |
|---|---:|---:|
| 延迟 (ms) | ${120 + i} | ${40 + (i % 7)} |
| 内存 (MB) | 512 | ${300 + i} |

- 第一点：**保留**原有接口；
- 第二点：_新增_ 重试，最多 3 次；
- 第三点：见上表。

`;


let reply = '';
for (let i = 1; reply.length < 200_000; i++) reply += SECTION(i);

const plain = markdownit({ html: false, linkify: true, breaks: true });
await loadMath();
const markdownIt = { name: 'markdown-it', run: () => plain.render(reply) };
// Timed by the rendering thread's own processor time: beside other work the wall clock also counted the
// slices other processes took in the middle of a round (the cached rows read 2.15x and 2.25x beside four busy
// loops, 1.3-1.7x by the thread's time in the same conditions).
const OPTIONS = { rounds: 9, warmup: 2, repeat: 3, goal: 2, clock: 'thread' as const };

// The first full typeset of a reply is KaTeX's work more than ours: markdown-it with the same KaTeX plugin
// and KaTeX as it comes (no memory of formulas) does the same work, and is the reference held to the goal.
// The same row against bare markdown-it shows what typesetting itself costs.
// The console's KaTeX options (mathSupport.ts).
const mathOptions = { throwOnError: false, errorColor: '#f85149', trust: false, strict: 'ignore', enableFencedBlocks: true };
let registerKatex: unknown = await import('@vscode/markdown-it-katex');
while (registerKatex && typeof registerKatex !== 'function') registerKatex = (registerKatex as { default?: unknown }).default;
const withKatex = markdownit({ html: false, linkify: true, breaks: true }).use(
  registerKatex as (md: ReturnType<typeof markdownit>, options: object) => void,
  { katex, ...mathOptions },
);
const markdownItWithKatex = { name: 'markdown-it with KaTeX', run: () => withKatex.render(reply) };
const uncached = {
  name: 'renderMarkdown',
  before: () => {
    clearHighlightCache();
    clearFormulaCache();
  },
  run: () => renderMarkdown(reply),
};
// Each run typesets every formula: long enough to time alone.
const UNCACHED_OPTIONS = { rounds: 9, warmup: 2, repeat: 1 };

describe(`a ${Math.round(reply.length / 1024)} KB reply with formulas`, () => {
  // The warm-up runs typeset every formula once; the timed runs take them from the cache.
  pairedBench('export once every formula is typeset', { name: 'renderMarkdown', run: () => renderMarkdown(reply) }, markdownIt, OPTIONS);
  pairedBench(
    'view rendering once every formula is typeset (a re-render)',
    { name: 'renderMarkdown', run: () => renderMarkdown(reply, { deferMath: true }) },
    markdownIt,
    OPTIONS,
  );
  pairedBench('export, nothing cached (the first full typeset of the reply)', uncached, markdownItWithKatex, { ...UNCACHED_OPTIONS, goal: 2 });
  pairedBench('export, nothing cached, against markdown-it without formulas', uncached, markdownIt, UNCACHED_OPTIONS);
  pairedBench(
    'view rendering, nothing cached (first paint of the reply)',
    {
      name: 'renderMarkdown',
      before: () => {
        clearHighlightCache();
        clearFormulaCache();
      },
      run: () => renderMarkdown(reply, { deferMath: true }),
    },
    markdownIt,
    OPTIONS,
  );
});
