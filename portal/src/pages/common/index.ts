export { createLatestGuard, useLatestGuard, type LatestGuard } from './latestRequest';
export { decodeRouteSegment, devicePath } from './devicePath';
