// KaTeX's CommonJS build, imported by path so that it is the same module the markdown-it plugin requires.
declare module 'katex/dist/katex.js' {
  import katex from 'katex';
  export default katex;
}
