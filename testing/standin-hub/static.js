import { serveAppFile } from '../app-files/index.js';

// Serves the built web app from one folder, as the Hub does in a browser (see testing/app-files).
export function serveStatic(root, req, res, pathname) {
  return serveAppFile(root, req, res, { pathname });
}
