// The relay that carries page calls to native code. It runs in an isolated script world of the app's own
// top frame only, so neither the page's subframes nor any other origin can reach the message handler: it
// forwards only calls the top window posted to itself and posts the answers back the same way. A text
// answer goes back as the detail of the event "__vyShellText:<id>" on the same window instead: a message
// would structure-clone it between the worlds, an event's text detail passes as it is.
#pragma once

namespace vy::shell::gtk {

inline constexpr const char* kBridgeWorld = "vyagent-bridge";
inline constexpr const char* kBridgeHandler = "vy";

inline constexpr const char* kBridgeRelayScript = R"JS((function () {
  if (window.top !== window || location.protocol !== 'vyagent:' || location.host !== 'localhost') return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vy;
  if (!handler) return;
  window.addEventListener('message', function (e) {
    var d = e.data;
    if (e.source !== window || !d || d.__vyShell !== 'call' || typeof d.cmd !== 'string') return;
    var reply = function (msg) { msg.__vyShell = 'reply'; msg.id = d.id; window.postMessage(msg, '*'); };
    var args = (d.args && typeof d.args === 'object') ? d.args : {};
    handler.postMessage({ cmd: d.cmd, args: args }).then(
      function (value) {
        if (typeof value === 'string') window.dispatchEvent(new CustomEvent('__vyShellText:' + d.id, { detail: value }));
        else reply({ ok: true, value: value === undefined ? null : value });
      },
      function (err) { reply({ ok: false, error: (err && err.message !== undefined) ? String(err.message) : String(err) }); });
  });
})();)JS";

}  // namespace vy::shell::gtk
