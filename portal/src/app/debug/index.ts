export { DebugTools } from './DebugTools';
export { DEBUG_KEY, isDebugEnabled, OPEN_DEBUG_EVENT, openDebugTools, setDebugEnabled, useDebugEnabled } from './debugFlag';
export { eraseAppStorage, folderOf, resetLocalData } from './resetLocalData';
export { VersionBadge } from './VersionBadge';
