export {
  ATTENTION_MUTED_KEY,
  ATTENTION_TONES,
  isAttentionMuted,
  notifyAttention,
  playAttentionSound,
  setAttentionMuted,
  showSystemNotification,
  type AttentionEvent,
} from '../../context/notify/attention';
export { HubRealtimeGate } from './HubRealtimeGate';
export { notificationText, toastLinkFor } from '../../context/notify/notificationText';
export { NotifyProvider, useNotify, useToasts, type NotifyValue, type Toast } from '../../context/notify/NotifyProvider';
export { ToastStack } from './ToastStack';
export { requestAttentionPermission } from '../attentionPermission';
export { pauseAnimationsWhenHidden } from '../animationPause';
