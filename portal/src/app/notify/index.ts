export {
  ATTENTION_MUTED_KEY,
  ATTENTION_TONES,
  isAttentionMuted,
  notifyAttention,
  playAttentionSound,
  setAttentionMuted,
  showSystemNotification,
  type AttentionEvent,
} from './attention';
export { HubRealtimeGate } from './HubRealtimeGate';
export { notificationText, toastLinkFor } from './notificationText';
export { NotifyProvider, useNotify, useToasts, type NotifyValue, type Toast } from './NotifyProvider';
export { ToastStack } from './ToastStack';
export { requestAttentionPermission } from '../attentionPermission';
export { pauseAnimationsWhenHidden } from '../animationPause';
