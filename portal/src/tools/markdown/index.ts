export { highlightMarkdown } from './highlightMarkdown';
export { MarkdownEditor, type MarkdownEditorProps } from './MarkdownEditor';
export { markdownOutline, type OutlineEntry } from './outline';
export { folderOf, isLocalRef, resolveProjectPath } from './projectPath';
export { useNodeImageResolver, type NodeImageSource } from './useNodeImageResolver';
