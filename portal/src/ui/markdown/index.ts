export { DropdownMenu, type DropdownItem, type DropdownMenuProps } from './DropdownMenu';
export { escapeHtml, fenceLanguage, highlightCode, languageForFile } from './highlight';
export { MarkdownView, type ImageResolver, type MarkdownViewProps } from './MarkdownView';
export { loadMath, mathReady, mayContainMath } from './mathSupport';
export { renderMarkdown, slugify, type RenderOptions } from './renderMarkdown';
export { useThrottledText } from './useThrottledText';
