// The page-side API object of the desktop shell, added to every page of the app's own origin (top frame,
// main world) before the page's scripts run. Calls travel as window messages to a relay that the shell
// keeps in an isolated script world, so no frame other than the top page can reach native code:
//   page -> relay:  {__vyShell: 'call', id, cmd, args}
//   relay -> page:  {__vyShell: 'reply', id, ok: true, value} | {__vyShell: 'reply', id, ok: false, error}
// Native events arrive as window.__VY_SHELL__.__dispatch(name, payload).
(function () {
  'use strict';
  if (window.top !== window || window.__VY_SHELL__) return;

  var nextId = 1;
  var pending = new Map(); // id -> {resolve, reject}
  var listeners = new Map(); // event name -> array of callbacks

  window.addEventListener('message', function (e) {
    var m = e.data;
    if (e.source !== window || !m || m.__vyShell !== 'reply') return;
    var call = pending.get(m.id);
    if (!call) return;
    pending.delete(m.id);
    // The web app shows a failure's text as it stands, so the rejection is the bare message.
    if (m.ok) call.resolve(m.value);
    else call.reject(typeof m.error === 'string' ? m.error : String(m.error));
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      var payload = args === undefined || args === null ? {} : args;
      try {
        window.postMessage({ __vyShell: 'call', id: id, cmd: String(cmd), args: payload }, '*');
      } catch (err) {
        // Arguments that cannot be cloned (functions, DOM nodes) never reach the shell.
        pending.delete(id);
        reject(err && err.message ? err.message : String(err));
      }
    });
  }

  function unlisten(event, cb) {
    var list = listeners.get(event);
    if (!list) return;
    var i = list.indexOf(cb);
    if (i >= 0) list.splice(i, 1);
    if (list.length === 0) listeners.delete(event);
  }

  // Returns the function that removes this listener again.
  function listen(event, cb) {
    if (typeof cb !== 'function') throw new TypeError('listener must be a function');
    var list = listeners.get(event);
    if (!list) listeners.set(event, (list = []));
    list.push(cb);
    return function () {
      unlisten(event, cb);
    };
  }

  function dispatch(event, payload) {
    var list = listeners.get(event);
    if (!list) return;
    // A copy: a listener may remove itself while the event is delivered.
    list.slice().forEach(function (cb) {
      try {
        cb(payload);
      } catch (err) {
        console.error(err);
      }
    });
  }

  function appVersion() {
    return invoke('plugin:app|version');
  }

  // Elements carrying this attribute move the frameless window when dragged; a double click on them
  // toggles maximisation. Only the element itself counts, so buttons inside a bar stay clickable.
  var DRAG_ATTRIBUTE = 'data-vy-drag-region';
  document.addEventListener('mousedown', function (e) {
    var target = e.target;
    if (e.button !== 0 || !target || !target.hasAttribute || !target.hasAttribute(DRAG_ATTRIBUTE)) return;
    e.preventDefault(); // no text selection while the window moves
    var cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    invoke(cmd).catch(function (err) {
      console.error(err);
    });
  });

  Object.defineProperty(window, '__VY_SHELL__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      appVersion: appVersion,
      __dispatch: dispatch,
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({
        listen: listen,
        unlisten: unlisten,
        emit: function (event, payload) {
          return invoke('plugin:event|emit', { event: event, payload: payload });
        },
      }),
      app: Object.freeze({
        getVersion: appVersion,
        getName: function () {
          return invoke('plugin:app|name');
        },
        getIdentifier: function () {
          return invoke('plugin:app|identifier');
        },
      }),
      window: Object.freeze({
        startDragging: function () {
          return invoke('plugin:window|start_dragging');
        },
      }),
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
