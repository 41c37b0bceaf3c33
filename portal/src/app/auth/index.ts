export { AuthProvider, AUTH_REFRESH_MS } from './AuthProvider';
export { useAuth, type AuthValue, type LinkIssue, type RegisterBody, type SessionNotice } from '../../context/auth/authContext';
export { CloudLinkDialog } from './CloudLinkDialog';
export { autoLinkLocalNode, linkLocalNodeNow, type LinkResult } from './localNodeLink';
export { useHubSession } from '../../context/auth/useHubSession';
