// A method + path-pattern router. Patterns use ":name" segments; literal routes are
// tried before patterned ones so that "/terminals/settings" and "/terminals/stream"
// win over "/terminals/:id" whatever the registration order.

export class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, handler, options = {}) {
    const segments = pattern.split('/').filter(Boolean);
    const literal = segments.every((s) => !s.startsWith(':'));
    this.routes.push({ method, segments, handler, literal, options });
    return this;
  }

  get(p, h, o) { return this.add('GET', p, h, o); }
  post(p, h, o) { return this.add('POST', p, h, o); }
  put(p, h, o) { return this.add('PUT', p, h, o); }
  patch(p, h, o) { return this.add('PATCH', p, h, o); }
  delete(p, h, o) { return this.add('DELETE', p, h, o); }

  // Returns {route, params} or {methodMismatch: true} or null.
  match(method, pathname) {
    const parts = pathname.split('/').filter(Boolean);
    let methodMismatch = false;
    for (const pass of [true, false]) {
      for (const route of this.routes) {
        if (route.literal !== pass || route.segments.length !== parts.length) continue;
        const params = matchSegments(route.segments, parts);
        if (!params) continue;
        if (route.method !== method) {
          methodMismatch = true;
          continue;
        }
        return { route, params };
      }
    }
    return methodMismatch ? { methodMismatch: true } : null;
  }
}

function matchSegments(pattern, parts) {
  const params = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i];
    let got;
    try {
      got = decodeURIComponent(parts[i]);
    } catch {
      return null;
    }
    if (want.startsWith(':')) params[want.slice(1)] = got;
    else if (want !== got) return null;
  }
  return params;
}
