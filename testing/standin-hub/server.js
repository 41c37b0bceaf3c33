// The stand-in Hub as a process of its own, for tests of the real desktop program: listens on PORT (any
// free port when absent), serves its gateway also on GATEWAY_HOST when set (a second loopback host, such as
// 127.0.0.2), optionally serves the built web app from STATIC_DIR, prints
// "standin-hub: listening on <url>", and ends when VYAGENT_PARENT_PID's process is gone or on a signal.

import { startStandinHub } from './index.js';
import { endWithParent } from './process-end.js';

const port = Number(process.env.PORT ?? 0);
const hub = await startStandinHub({ port, staticDir: process.env.STATIC_DIR || null, gatewayHost: process.env.GATEWAY_HOST || null });
console.log('standin-hub: listening on ' + hub.url);
endWithParent(() => hub.stop());
