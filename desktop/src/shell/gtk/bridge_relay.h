// The relay that carries page calls to native code. It runs in an isolated script world of the app's own
// top frame only, so neither the page's subframes nor any other origin can reach the message handler: it
// takes the calls dispatched as the event "__vyShellCall" on this window (a frame of another origin, which
// could post this window a message the relay then had to refuse by its sender, cannot dispatch an event
// here at all), cancels the event to say it took the call, and answers with the event "__vyShellReply" on
// the same window, or "__vyShellText:<id>" for a text answer, whose text detail passes between the worlds
// as it is where an object detail is cloned. Events are dispatched at once, where window messages waited
// for a task of their own each way.
#pragma once

namespace vy::shell::gtk {

inline constexpr const char* kBridgeWorld = "vyagent-bridge";
inline constexpr const char* kBridgeHandler = "vy";

inline constexpr const char* kBridgeRelayScript = R"JS((function () {
  if (window.top !== window || location.protocol !== 'vyagent:' || location.host !== 'localhost') return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vy;
  if (!handler) return;
  window.addEventListener('__vyShellCall', function (e) {
    var d = e.detail;
    if (!d || typeof d !== 'object' || typeof d.cmd !== 'string') return;
    e.preventDefault();
    var id = d.id;
    var reply = function (msg) { msg.id = id; window.dispatchEvent(new CustomEvent('__vyShellReply', { detail: msg })); };
    var args = (d.args && typeof d.args === 'object') ? d.args : {};
    handler.postMessage({ cmd: d.cmd, args: args }).then(
      function (value) {
        if (typeof value === 'string') window.dispatchEvent(new CustomEvent('__vyShellText:' + id, { detail: value }));
        else reply({ ok: true, value: value === undefined ? null : value });
      },
      function (err) { reply({ ok: false, error: (err && err.message !== undefined) ? String(err.message) : String(err) }); });
  });
})();)JS";

}  // namespace vy::shell::gtk
