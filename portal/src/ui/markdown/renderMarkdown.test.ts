import katex from 'katex/dist/katex.js';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { clearFormulaCache, loadMath, mathPlugin, mayContainMath } from './mathSupport';
import { remoteImageHost } from './remoteImages';
import { renderMarkdown, slugify } from './renderMarkdown';

/** Parses rendered markup and lists everything in it that could run script or leave the page unsafely. */
function unsafeParts(html: string): string[] {
  const template = document.createElement('template');
  template.innerHTML = html;
  const found: string[] = [];
  for (const el of Array.from(template.content.querySelectorAll('*'))) {
    const tag = el.tagName.toLowerCase();
    if (['script', 'iframe', 'object', 'embed', 'style', 'base', 'form', 'meta', 'link', 'frame', 'foreignobject'].includes(tag)) {
      found.push(`<${tag}>`);
    }
    for (const attr of Array.from(el.attributes)) {
      const name = attr.name.toLowerCase();
      const value = attr.value.replace(/[\s\u0000-\u001f]/g, '').toLowerCase();
      if (name.startsWith('on')) found.push(`${tag}[${name}]`);
      if (['href', 'src', 'xlink:href', 'action', 'formaction', 'srcset'].includes(name)) {
        if (/^(javascript|vbscript|file):/.test(value)) found.push(`${tag}[${name}=${value}]`);
        if (value.startsWith('data:') && !(tag === 'img' && /^data:image\/(gif|png|jpeg|webp);/.test(value))) {
          found.push(`${tag}[${name}=${value.slice(0, 30)}]`);
        }
      }
    }
    // An image the browser would fetch from another host as soon as the markup is shown.
    if (tag === 'img' && remoteImageHost(el.getAttribute('src') ?? '') !== null) found.push(`img[remote ${el.getAttribute('src')}]`);
    if (tag === 'a' && !(el.getAttribute('href') ?? '').startsWith('#')) {
      if (el.getAttribute('target') !== '_blank' || el.getAttribute('rel') !== 'noopener noreferrer') found.push('unsafe link target');
    }
  }
  return found;
}

describe('math loads on demand', () => {
  it('renders math-free until KaTeX has been fetched, then with math', async () => {
    expect(mathPlugin()).toBeNull();
    const before = renderMarkdown('area $x^2$');
    expect(before).not.toContain('katex');
    await loadMath();
    expect(renderMarkdown('area $x^2$')).toContain('class="katex"');
  });

  it.each([
    ['$x$', true],
    ['costs $5', true],
    ['```math\na\n```', true],
    ['  ~~~~ Math', true],
    ['no math here', false],
    ['```python\nmath = 1\n```', false],
  ])('mayContainMath(%j) = %s', (text, want) => expect(mayContainMath(text)).toBe(want));
});

describe('renderMarkdown', () => {
  beforeAll(() => loadMath());

  it.each<[string, string, string[], string[]?]>([
    ['empty text', '', [''], []],
    ['paragraph with source line and breaks', 'a\nb', ['<p data-line="0">a<br>\nb</p>']],
    ['headings get slugs, repeats numbered', '# Intro\n## Intro\n### !!!\n## 中文 标题', [
      '<h1 id="intro" data-line="0">', '<h2 id="intro-1" data-line="1">', '<h3 id="section" data-line="2">', '<h2 id="中文-标题" data-line="3">',
    ]],
    ['heading slug from code and image alt', '# Use `npm ci` ![now](x.png)', ['<h1 id="use-npm-ci-now"']],
    ['python fence highlighted', '```Python extra\ndef f(): pass\n```', [
      '<pre class="cq-md-pre" data-line="0"><code class="cq-hl lang-python"><span class="cq-hl-keyword">def</span> f(): <span class="cq-hl-keyword">pass</span>\n</code></pre>',
    ]],
    ['typescript fence', '```ts\nconst a = "x";\n```', ['<code class="cq-hl lang-ts"><span class="cq-hl-keyword">const</span> a = <span class="cq-hl-string">"x"</span>;']],
    ['c++ and c# keep their signs', '```c++\nx\n```\n```C#\ny\n```', ['class="cq-hl lang-c++"', 'class="cq-hl lang-c#"']],
    ['sql fence', '```sql\nselect 1\n```', ['<span class="cq-hl-keyword">select</span> <span class="cq-hl-number">1</span>']],
    ['unknown fence keeps the default rendering', '```foo\nbar\n```', ['<pre data-line="0"><code class="language-foo">bar\n</code></pre>'], ['cq-hl']],
    ['fence without info', '```\n<b>x</b>\n```', ['<pre data-line="0"><code>&lt;b&gt;x&lt;/b&gt;\n</code></pre>']],
    ['inline math', 'a $x^2$ b', ['<p data-line="0">a <span class="katex">', '<annotation encoding="application/x-tex">x^2</annotation>']],
    ['display math', '$$\n\\sum_{i=1}^n i\n$$', ['<p data-line="0" class="katex-block"><span class="katex-display">']],
    ['math fence', '```math\na+b\n```', ['<p data-line="0" class="katex-block">'], ['language-math']],
    ['math error in the error colour', '$\\frac{1$', ['katex-error', '#f85149']],
    ['dollar amounts stay text', 'pay $5 and $6 now', ['pay $5 and $6 now']],
    ['table wrapped for scrolling', '| a | b |\n|---|---|\n| 1 | 2 |', ['<div class="cq-md-table" data-line="0"><table data-line="0">', '</table>\n</div>', '<td>1</td>']],
    ['external link opens in a new window', '[x](https://example.com/a?b=1)', ['<a href="https://example.com/a?b=1" target="_blank" rel="noopener noreferrer">x</a>']],
    ['anchor link stays in the page', '[x](#intro)', ['<a href="#intro">x</a>'], ['target=']],
    ['bare links are recognised', 'see https://example.com now', ['<a href="https://example.com" target="_blank" rel="noopener noreferrer">https://example.com</a>']],
    ['raw HTML shows as text', 'a <b>bold</b> <div>x</div>', ['a &lt;b&gt;bold&lt;/b&gt; &lt;div&gt;x&lt;/div&gt;']],
    ['list items carry source lines', '- a\n- b', ['<ul data-line="0">', '<li data-line="1">']],
    ['image', '![cat](cat.png)', ['<img src="cat.png" alt="cat">']],
  ])('%s', (_name, input, contains, absent = []) => {
    const html = renderMarkdown(input);
    for (const part of contains) expect(html).toContain(part);
    for (const part of absent) expect(html).not.toContain(part);
    expect(unsafeParts(html)).toEqual([]);
  });

  const HOSTILE = [
    '<script>alert(1)</script>',
    '<img src=x onerror=alert(1)>',
    '<svg onload=alert(1)><circle/></svg>',
    '<iframe src="javascript:alert(1)"></iframe>',
    '<a href="javascript:alert(1)">x</a>',
    '<style>body{display:none}</style>',
    '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>',
    '[x](javascript:alert(1))',
    '[x](JaVaScRiPt:alert(1))',
    '[x](  javascript:alert(1))',
    '[x](<javascript:alert(1)>)',
    '[x](&#106;avascript:alert(1))',
    '[x](java&#x09;script:alert(1))',
    '[x](vbscript:msgbox(1))',
    '[x](file:///etc/passwd)',
    '[x](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)',
    '![x](javascript:alert(1))',
    '![x](data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+)',
    '<javascript:alert(1)>',
    '[a][1]\n\n[1]: javascript:alert(1)',
    '[x](https://ok.example "t\\" onmouseover=\\"alert(1)")',
    '![x" onerror="alert(1)](y.png)',
    '```js" onmouseover="alert(1)\ncode\n```',
    '```py onload=alert(1)\ncode\n```',
    '``` <img src=x onerror=alert(1)>\ncode\n```',
    '# <img src=x onerror=alert(1)>',
    '$\\href{javascript:alert(1)}{x}$',
    '$\\url{javascript:alert(1)}$',
    '$\\htmlId{x}{y}$ $\\htmlData{onclick=alert(1)}{y}$',
    '$\\includegraphics{javascript:alert(1)}$',
    '$\\color{red" onmouseover="alert(1)}{x}$',
    '$$\n\\href{javascript:alert(1)}{x}\n$$',
    '```math\n\\href{javascript:alert(1)}{x}\n```',
    '<!-- <img src=x onerror=alert(1)> -->',
    'www.example.com/<script>alert(1)</script>',
    '[x](https://example.com)<img src=x onerror=alert(1)>',
    '![x](\\\\evil.example\\a.png)',
    '![x](/\\evil.example/a.png)',
    '![x](<https:\\\\evil.example/a.png>)',
    '![x](https:evil.example/a.png)',
    '![x](\thttps://evil.example/a.png)',
    '![x](https://evil.example/a.png?q=\"onerror=alert(1)\") ![y"onerror=alert(1)](//evil.example/b.png "t\"onload=x")',
  ];

  it('the safety check itself catches what it looks for', () => {
    expect(unsafeParts('<img src=x onerror=alert(1)><a href=" javascript:x">y</a><script></script><img src="//h.example/a">')).toEqual([
      'img[onerror]',
      'a[href=javascript:x]',
      'unsafe link target',
      '<script>',
      'img[remote //h.example/a]',
    ]);
  });

  it.each(HOSTILE)('hostile input %j renders harmless', (payload) => {
    expect(unsafeParts(renderMarkdown(payload))).toEqual([]);
  });

  it('shows a blocked link as its text', () => {
    expect(renderMarkdown('[x](javascript:alert(1))')).toBe('<p data-line="0">[x](javascript:alert(1))</p>\n');
  });
});

describe('images', () => {
  // The test page is http://localhost:3000/, so that is the app's own origin here.
  it.each<[string, string, { host?: string; img?: string }]>([
    ['remote https', '![chart](https://evil.example/c.png?d=secret)', { host: 'evil.example' }],
    ['remote http with a port', '![](http://evil.example:8080/c.png)', { host: 'evil.example:8080' }],
    ['upper-case scheme', '![x](HTTPS://Evil.Example/c.png)', { host: 'evil.example' }],
    ['protocol-relative', '![x](//evil.example/c.png)', { host: 'evil.example' }],
    ['a reference definition', '![x][r]\n\n[r]: https://evil.example/r.png', { host: 'evil.example' }],
    ['an address on another port of this host', '![x](http://localhost:4000/c.png)', { host: 'localhost:4000' }],
    ['the page itself', '![x](http://localhost:3000/own.png)', { img: 'http://localhost:3000/own.png' }],
    ['a project path', '![x](docs/a.png)', { img: 'docs/a.png' }],
    ['a project path from the root', '![x](/docs/a.png)', { img: '/docs/a.png' }],
    ['a path upwards', '![x](../a%20b.png)', { img: '../a%20b.png' }],
    ['a data: image', '![x](data:image/png;base64,iVBORw0KGgo=)', { img: 'data:image/png;base64,iVBORw0KGgo=' }],
    ['a blob: address', '![x](blob:http://localhost:3000/4f1c)', { img: 'blob:http://localhost:3000/4f1c' }],
  ])('%s', (_name, input, want) => {
    const template = document.createElement('template');
    template.innerHTML = renderMarkdown(input);
    const button = template.content.querySelector<HTMLButtonElement>('button.cq-md-remote-img');
    const img = template.content.querySelector('img');
    if (want.host) {
      expect(img).toBeNull();
      expect(button!.type).toBe('button');
      expect(button!.querySelector('.cq-md-remote-img-host')!.textContent).toBe(want.host);
      expect(remoteImageHost(button!.dataset.src!)).toBe(want.host);
      expect(button!.title).toBe(button!.dataset.src);
    } else {
      expect(button).toBeNull();
      expect(img!.getAttribute('src')).toBe(want.img);
    }
  });

  it.each([
    ['![x](javascript:alert(1))'],
    ['![x](JAVASCRIPT:alert(1))'],
    ['![x](vbscript:x)'],
    ['![x](file:///etc/passwd)'],
    ['![x](data:text/html;base64,PHNjcmlwdD4=)'],
  ])('refuses %s: it stays text', (input) => {
    const html = renderMarkdown(input);
    expect(html).not.toContain('<img');
    expect(html).not.toContain('<button');
  });

  it('keeps the alt text and title for the click, and a placeholder inside a link', () => {
    const template = document.createElement('template');
    template.innerHTML = renderMarkdown('[![a **b** <c>](https://evil.example/i.png "T")](https://site.example)');
    const button = template.content.querySelector<HTMLElement>('a > button.cq-md-remote-img')!;
    expect(button.dataset).toMatchObject({ src: 'https://evil.example/i.png', alt: 'a b <c>', title: 'T' });
    expect(button.textContent).toBe('a b <c>evil.example');
  });

  it('judges an address by where the page would fetch it', () => {
    // The desktop serves the app from a scheme of its own: a protocol-relative address stays on it.
    expect(remoteImageHost('//evil.example/a.png', 'vyagent://localhost/index.html')).toBeNull();
    expect(remoteImageHost('https://evil.example/a.png', 'vyagent://localhost/index.html')).toBe('evil.example');
    // In a browser served by the node, the node's own address is the page's.
    expect(remoteImageHost('http://127.0.0.1:8787/x.png', 'http://127.0.0.1:8787/local')).toBeNull();
    expect(remoteImageHost('http://[::1', 'http://127.0.0.1:8787/')).toBeNull();
  });
});

describe('deferred math', () => {
  beforeAll(() => loadMath());

  it('leaves every formula pending for the view, typeset before or not; a full rendering typesets each once', () => {
    clearFormulaCache();
    const typeset = vi.spyOn(katex, 'renderToString');
    const text = 'a $x^{2}$ b\n\n$$\n\\sum_i i\n$$\n\n```math\n<y>\n```';
    const deferred = renderMarkdown(text, { deferMath: true });
    expect(deferred).not.toContain('class="katex"');
    expect(deferred).toContain('<span class="cq-math-pending" data-display="0" data-tex="x^{2}">x^{2}</span>');
    expect(deferred).toContain('<p data-line="2" class="katex-block"><span class="cq-math-pending" data-display="1" data-tex="\\sum_i i\n">');
    expect(deferred).toContain('data-tex="&lt;y&gt;\n"');
    expect(unsafeParts(deferred)).toEqual([]);
    expect(typeset).not.toHaveBeenCalled();
    const full = renderMarkdown(text);
    expect(full).not.toContain('cq-math-pending');
    expect(typeset).toHaveBeenCalledTimes(3);
    // Rendered again (a streamed reply, an export after the view): the same markup from the cache.
    expect(renderMarkdown(text)).toBe(full);
    expect(renderMarkdown(text, { deferMath: true })).toBe(deferred);
    expect(typeset).toHaveBeenCalledTimes(3);
    typeset.mockRestore();
  });
});

describe('slugify', () => {
  it.each([
    ['  Hello, World!  ', 'hello-world'],
    ['a  _b-  c', 'a-_b--c'],
    ['--x--', 'x'],
    ['!!!', 'section'],
    ['Café 2', 'café-2'],
  ])('%j → %s', (text, want) => expect(slugify(text)).toBe(want));
});
