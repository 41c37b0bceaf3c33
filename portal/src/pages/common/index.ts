export { createLatestGuard, useLatestGuard, type LatestGuard } from './latestRequest';
export { decodeRouteSegment, devicePath } from './devicePath';
export {
  buildGatewayClientOptions,
  useRemoteNodeClient,
  CREDENTIAL_REFRESH_LEAD_MS,
  CREDENTIAL_RETRY_MS,
  type RemoteNodeInputs,
} from './useRemoteNodeClient';
