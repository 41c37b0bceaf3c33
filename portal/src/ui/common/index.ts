export { contextWindowForModel, DEFAULT_CONTEXT_WINDOW, MODEL_CONTEXT_WINDOWS, resolveContextWindow, type ModelMeta } from './contextWindows';
export { EntityIcon, type EntityIconProps } from './EntityIcon';
export { FILE_ICONS, fileIconFor, IMAGE_MIME_TYPES, imageMimeFor, type FileIcon } from './fileIcons';
export { formatDateTime, formatFullDate, formatTokenCount, pageLanguage, timeAgo } from './formatters';
export { BUILTIN_PROVIDER_NAMES, providerDisplayName, type ProviderNameSource } from './providerName';
export { PromptDialog, type PromptDialogProps } from './PromptDialog';
export { RelativeTime } from './RelativeTime';
export { sessionStatusLabel } from './sessionStatusLabel';
export { groupName, withGroupNames, type NamedGroup } from './groupName';
