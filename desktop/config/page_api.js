// The page-side API object of the desktop shell, added to every page of the app's own origin (top frame,
// main world) before the page's scripts run. Calls travel as events of the window to a relay that the shell
// keeps in an isolated script world, so no frame other than the top page can reach native code: the engine
// refuses a frame of another origin (a preview) any event on this window, where its messages had to be
// refused by their sender; a frame of the app's own origin shares this page's objects, this one among
// them, so no sender check ever kept it out, and the app runs no script in one (its print frame has none):
//   page -> relay:  the event "__vyShellCall", detail {id, cmd, args}; the relay cancels the events it takes
//   relay -> page:  the event "__vyShellReply", detail {id, ok: true, value} | {id, ok: false, error}
//   a text answer:  the event "__vyShellText:<id>", the text as its detail
// An event is dispatched at once, where a window message would wait for a task of its own each way; its
// object detail reaches the other world as a structured clone, and a text detail passes as it is (a file's
// Base64 of many megabytes is not copied on its way).
// Native events arrive as window.__VY_SHELL__.__dispatch(name, payload).
(function () {
  'use strict';
  if (window.top !== window || window.__VY_SHELL__) return;

  var nextId = 1;
  var CALL_EVENT = '__vyShellCall';
  var REPLY_EVENT = '__vyShellReply';
  var TEXT_EVENT = '__vyShellText:';
  var pending = new Map(); // id -> {resolve, reject}
  var listeners = new Map(); // event name -> array of callbacks

  window.addEventListener(REPLY_EVENT, function (e) {
    var m = e.detail;
    if (!m || typeof m !== 'object') return;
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
      var textEvent = TEXT_EVENT + id;
      var onText = function (e) {
        if (!pending.has(id)) return;
        pending.delete(id);
        window.removeEventListener(textEvent, onText);
        resolve(typeof e.detail === 'string' ? e.detail : String(e.detail));
      };
      var settle = function (fn) {
        return function (v) {
          window.removeEventListener(textEvent, onText);
          fn(v);
        };
      };
      pending.set(id, { resolve: settle(resolve), reject: settle(reject) });
      window.addEventListener(textEvent, onText);
      var payload = args === undefined || args === null ? {} : args;
      var call = new CustomEvent(CALL_EVENT, { detail: { id: id, cmd: String(cmd), args: payload }, cancelable: true });
      if (window.dispatchEvent(call)) {
        // Not taken. The relay's world reads an object detail as a structured clone, and reads none when it
        // cannot be cloned (functions, DOM nodes): such arguments never reach the shell, and the call fails
        // with the reason cloning gives. Any other call left untaken has no relay to go to; it fails rather
        // than waiting for an answer that cannot come.
        var reason = 'the desktop shell did not take the call ' + String(cmd);
        try {
          structuredClone(payload);
        } catch (err) {
          reason = err && err.message ? err.message : String(err);
        }
        pending.get(id).reject(reason);
        pending.delete(id);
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
  // toggles maximisation. Only the element itself counts, so buttons inside a bar stay clickable. The move
  // starts once the pointer has travelled a few pixels with the button held: a plain click, however
  // slightly the hand shakes, stays a click and never leaves the window hanging on the pointer.
  var DRAG_ATTRIBUTE = 'data-vy-drag-region';
  var DRAG_THRESHOLD = 4; // CSS pixels, as far as a click may wander
  var NOT_HELD = 'no mouse button is held';
  var dragFrom = null; // where the left button went down on a drag region, until it moves or comes up
  document.addEventListener('mousedown', function (e) {
    var target = e.target;
    dragFrom = null;
    if (e.button !== 0 || !target || !target.hasAttribute || !target.hasAttribute(DRAG_ATTRIBUTE)) return;
    e.preventDefault(); // no text selection while the window moves
    if (e.detail === 2) {
      invoke('plugin:window|internal_toggle_maximize').catch(function (err) {
        console.error(err);
      });
      return;
    }
    dragFrom = { x: e.screenX, y: e.screenY };
  });
  document.addEventListener('mousemove', function (e) {
    if (!dragFrom) return;
    if (!(e.buttons & 1)) {
      dragFrom = null;
      return;
    }
    if (Math.hypot(e.screenX - dragFrom.x, e.screenY - dragFrom.y) < DRAG_THRESHOLD) return;
    dragFrom = null;
    invoke('plugin:window|start_dragging').catch(function (err) {
      // The button came up before the call arrived: there is nothing to move, and nothing went wrong.
      if (err !== NOT_HELD) console.error(err);
    });
  });
  document.addEventListener('mouseup', function () {
    dragFrom = null;
  });

  // One function per built-in command of an area, named in camel case ('is_enabled' -> isEnabled), each
  // a plain call through the bridge: the shell decides what it carries out, what it refuses and what it
  // has no facility for (those reject with a text saying so).
  function camel(name) {
    return name.replace(/_([a-z])/g, function (_, c) {
      return c.toUpperCase();
    });
  }
  function commands(area, names, extra) {
    var out = {};
    names.forEach(function (name) {
      out[camel(name)] = function (args) {
        return invoke('plugin:' + area + '|' + name, args);
      };
    });
    if (extra) Object.keys(extra).forEach(function (k) {
      out[k] = extra[k];
    });
    return Object.freeze(out);
  }
  function unavailable(what) {
    return function () {
      return Promise.reject(what + ' is not available in this shell');
    };
  }

  var WINDOW_COMMANDS = [
    'activity_name', 'available_monitors', 'current_monitor', 'cursor_position', 'get_all_windows', 'hide',
    'inner_position', 'inner_size', 'internal_toggle_maximize', 'is_always_on_top', 'is_closable', 'is_decorated',
    'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable', 'is_maximized', 'is_minimizable', 'is_minimized',
    'is_resizable', 'is_visible', 'monitor_from_point', 'outer_position', 'outer_size', 'primary_monitor',
    'scale_factor', 'scene_identifier', 'set_focus', 'show', 'start_dragging', 'theme', 'title', 'unminimize',
  ];
  var WEBVIEW_COMMANDS = ['get_all_webviews', 'internal_toggle_devtools', 'webview_position', 'webview_size'];

  // Sizes and positions in logical or physical pixels; pure values, no call.
  function pair(kind, a, b) {
    return function (x, y) {
      var v = { type: kind };
      v[a] = x;
      v[b] = y;
      return Object.freeze(v);
    };
  }
  var dpi = Object.freeze({
    LogicalSize: pair('Logical', 'width', 'height'),
    PhysicalSize: pair('Physical', 'width', 'height'),
    LogicalPosition: pair('Logical', 'x', 'y'),
    PhysicalPosition: pair('Physical', 'x', 'y'),
  });

  // Message boxes all go to the one `message` command; `ask` and `confirm` name their buttons.
  function messageBox(kind) {
    return function (message, options) {
      var o = typeof options === 'string' ? { title: options } : options || {};
      var args = { message: String(message) };
      if (o.title !== undefined) args.title = o.title;
      if (o.kind !== undefined) args.kind = o.kind;
      args.buttons = kind;
      return invoke('plugin:dialog|message', args);
    };
  }

  var windowApi = commands('window', WINDOW_COMMANDS);
  var webviewApi = commands('webview', WEBVIEW_COMMANDS);
  var webviewWindowApi = (function () {
    var both = {};
    Object.keys(windowApi).forEach(function (k) {
      both[k] = windowApi[k];
    });
    Object.keys(webviewApi).forEach(function (k) {
      both[k] = webviewApi[k];
    });
    return Object.freeze(both);
  })();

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
        once: function (event, cb) {
          var off = listen(event, function (payload) {
            off();
            cb(payload);
          });
          return off;
        },
        emit: function (event, payload) {
          return invoke('plugin:event|emit', { event: event, payload: payload });
        },
        emitTo: function (target, event, payload) {
          return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
        },
      }),
      app: commands(
        'app',
        [
          'bundle_type', 'identifier', 'name', 'register_listener', 'remove_listener', 'supports_multiple_windows',
          'version',
        ],
        {
          getVersion: appVersion,
          getName: function () {
            return invoke('plugin:app|name');
          },
          getIdentifier: function () {
            return invoke('plugin:app|identifier');
          },
          getBundleType: function () {
            return invoke('plugin:app|bundle_type');
          },
          shellVersion: function () {
            return invoke('plugin:app|shell_version');
          },
        },
      ),
      dpi: dpi,
      image: commands('image', ['from_bytes', 'from_path', 'new', 'rgba', 'size']),
      menu: commands('menu', [
        'append', 'create_default', 'get', 'insert', 'is_checked', 'is_enabled', 'items', 'new', 'popup', 'prepend',
        'remove', 'remove_at', 'set_accelerator', 'set_as_app_menu', 'set_as_help_menu_for_nsapp',
        'set_as_window_menu', 'set_as_windows_menu_for_nsapp', 'set_checked', 'set_enabled', 'set_icon', 'set_text',
        'text',
      ]),
      // Test doubles of the bridge belong to test pages, never to the program.
      mocks: Object.freeze({
        mockIPC: unavailable('mocks'),
        mockWindows: unavailable('mocks'),
        clearMocks: unavailable('mocks'),
      }),
      path: commands('path', [
        'basename', 'dirname', 'extname', 'is_absolute', 'join', 'normalize', 'resolve', 'resolve_directory',
      ]),
      tray: commands('tray', [
        'get_by_id', 'new', 'remove_by_id', 'set_icon', 'set_icon_as_template', 'set_icon_with_as_template', 'set_menu',
        'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip', 'set_visible',
      ]),
      webview: webviewApi,
      webviewWindow: webviewWindowApi,
      window: windowApi,
      autostart: commands('autostart', ['enable', 'disable', 'is_enabled']),
      dialog: commands('dialog', ['open', 'save'], {
        message: messageBox('Ok'),
        ask: messageBox('YesNo'),
        confirm: messageBox('OkCancel'),
      }),
      // The shell permits none of these: notifications and updates go through the app's own commands.
      notification: commands('notification', ['is_permission_granted', 'request_permission', 'notify'], {
        sendNotification: function (options) {
          return invoke('plugin:notification|notify', typeof options === 'string' ? { title: options } : options);
        },
      }),
      updater: commands('updater', ['check']),
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
