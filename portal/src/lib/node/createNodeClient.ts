// Picks the transport from the descriptor's mode. The gateway transport registers itself here when its
// module is part of the bundle, so this file does not pull the gateway code into pages that never use it.

import { CodedError } from '../codedError';
import { createHttpNodeClient } from './httpClient';
import type { NodeClient, NodeClientOptions } from './types';

export type NodeTransportFactory = (options: NodeClientOptions) => NodeClient;

const transports = new Map<string, NodeTransportFactory>([['http', createHttpNodeClient]]);

/** Makes `createNodeClient` build `mode` descriptors with `factory` (the gateway module calls this). */
export function registerNodeTransport(mode: string, factory: NodeTransportFactory): void {
  transports.set(mode, factory);
}

export function createNodeClient(options: NodeClientOptions): NodeClient {
  const mode = options.descriptor.mode;
  const factory = transports.get(mode);
  if (!factory) throw new CodedError('unsupported_transport', '暂不支持的节点传输模式: ' + mode, { mode });
  return factory(options);
}
