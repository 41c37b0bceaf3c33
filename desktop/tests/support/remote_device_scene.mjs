// The scene of a remote device reached through a gateway on another host, for tests of the real program:
// a stand-in node (the device), a stand-in Hub whose gateway lives on 127.0.0.2 (a second loopback host),
// and the device's link to that Hub. Prints one line "scene: {hub, gateway, token}" (a token of Alice, who
// owns the device) and ends as the stand-in Hub's own processes do (on a signal, or when the process that
// VYAGENT_PARENT_PID names is gone). The stand-ins' folders come from VY_STANDIN_HUB_DIR and
// VY_STANDIN_NODE_DIR.
import { pathToFileURL } from 'node:url';

const load = (dir, file = 'index.js') => import(pathToFileURL(dir + '/' + file).href);
const { startStandinHub, startNodeLink } = await load(process.env.VY_STANDIN_HUB_DIR);
const { endWithParent } = await load(process.env.VY_STANDIN_HUB_DIR, 'process-end.js');
const { startStandinNode } = await load(process.env.VY_STANDIN_NODE_DIR);

const node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '15' } });
const hub = await startStandinHub({ gatewayHost: '127.0.0.2' });
const link = await startNodeLink({ nodeId: 'n_alice_desk', nodeUrl: node.url, nodeKey: node.adminKey });
hub.configure({ nodeLinks: { n_alice_desk: link.url } });
console.log('scene: ' + JSON.stringify({ hub: hub.url, gateway: hub.gatewayUrl, token: hub.tokenFor('u_alice') }));

endWithParent(() => Promise.allSettled([hub.stop(), link.close(), node.stop()]));
