import { useContext } from 'react';
import { HubRealtimeContext, type HubRealtimeValue } from './realtimeContext';

export function useHubRealtime(): HubRealtimeValue {
  const value = useContext(HubRealtimeContext);
  if (!value) throw new Error('useHubRealtime 必须在 HubRealtimeProvider 内使用');
  return value;
}
