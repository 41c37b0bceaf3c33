export { CommandPalette, type CommandPaletteProps } from './CommandPalette';
export { buildPaletteEntries, filterPalette, type PaletteEntry, type PaletteGroup } from './paletteEntries';
export { pushRecentSession, readRecentSessions, RECENT_SESSIONS_KEY, type RecentSession, type RecentSessionInput } from '../../context/recentSessions';
