// What a keystroke costs in the real program's own fields, against a bare <textarea> in the same page.
//
// The program runs on a virtual display against the stand-in local node; real key presses go through the X
// server's XTEST extension at one every 10 ms, a fast typist's pace, into the chat composer, the sign-in
// page's Hub address field, the model provider form's model field and the git commit box. Each field is
// paired, in the same page and run, with a bare <textarea> the probe puts right after the field (after the
// composer's field box), in the same container and at the field's size: what the engine must lay out and
// paint around either is the same page, so the difference is what the field and its page do per key (their
// handlers, React's renders, the styles a key changes). The two take turns, the one that goes first
// alternating round by round.
//
// How a key's cost is measured: for each key we know when it went out (the XTEST call) and when the frame
// showing its character was painted (the page's input event, then the next animation frame, then a message
// posted from that frame, which runs once its painting is done). A key's cost is the time from the moment
// the page could start on it (the later of its sending and the previous key's frame) to its own frame:
// the busy time of the whole chain, X server, GTK, the engine's input queue, the page's handlers, style,
// layout and paint, split over the keys. A field that keeps up costs about its latency per key; a field that
// falls behind and queues keys costs what it takes to work one off, never the waiting in the queue. Per key
// cost = that busy time / keys; the figure printed is the field's cost over the bare textarea's, paired
// round by round, as min/median/max, first on an idle machine, then with every core busy with other
// processes. The goal is a median of at most 1.2. Every round checks that the field holds exactly what was
// typed: a lost or misplaced key fails the run.
//
// Run by `make bench` under xvfb-run; VY_TYPING_ROUNDS sets the rounds per field and load (default 8),
// VY_TYPING_FIELDS and VY_TYPING_PHASES narrow a run to some fields ("composer,commit") or phases ("idle").
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/typing_world.h"

namespace {

using vy::shell::Json;

const char* kBenchProbe = R"JS(
const out = { rounds: ROUNDS, idle: {}, load: {} };
const TEXT = 'the quick brown fox jumps over the lazy dog and runs on';
const bare = document.createElement('textarea');
bare.setAttribute('aria-label', 'bench');

// The bare textarea goes right after the field, in the same container, at the field's size.
function placeBare(field) {
  const anchor = field.closest('.cq-rich-box') || field;
  const r = anchor.getBoundingClientRect();
  bare.style.cssText = `display:block;box-sizing:border-box;margin:4px 0;width:${Math.round(r.width)}px;height:${Math.max(32, Math.round(r.height))}px;flex:none`;
  anchor.after(bare);
}

// For each key typed into `field`: when its keydown began, when its input event had been handled by every
// listener (the page's own included), and when the frame that shows it was painted.
function meter(field) {
  const m = { down: [], handled: [], painted: [] };
  let batch = [];
  const now = () => performance.timeOrigin + performance.now();
  const inField = (e) => e.target === field || field.contains(e.target);
  const onDown = (e) => inField(e) && m.down.push(now());
  const onHandled = (e) => {
    if (!inField(e)) return;
    m.handled.push(now());
    batch.push(m.painted.length);
    m.painted.push(0);
    if (batch.length > 1) return;
    requestAnimationFrame(() => {
      const done = batch;
      batch = [];
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const t = now();
        for (const i of done) m.painted[i] = t;
      };
      channel.port2.postMessage(0);
    });
  };
  window.addEventListener('keydown', onDown, true);
  window.addEventListener('input', onHandled);
  m.stop = () => {
    window.removeEventListener('keydown', onDown, true);
    window.removeEventListener('input', onHandled);
  };
  return m;
}

// The busy time per key (see the comment at the top of typing_probe.cc), and how it splits: from when the
// page could start on the key to its keydown (the engine's queue, GTK, the X server), the page's handling of
// the key, and from there to the painted frame (style, layout, paint).
function costs(sent, m) {
  const c = { busy: 0, queue: 0, handle: 0, frame: 0 };
  let free = -Infinity;
  for (let i = 0; i < sent.length; i++) {
    const start = Math.max(sent[i], free);
    c.busy += Math.max(0, m.painted[i] - start);
    c.queue += Math.max(0, m.down[i] - start);
    c.handle += m.handled[i] - m.down[i];
    c.frame += m.painted[i] - m.handled[i];
    free = Math.max(free, m.painted[i]);
  }
  for (const k in c) c[k] /= sent.length;
  return c;
}

async function typeRound(field) {
  setValue(field, '');
  field.focus();
  await settle();
  const holder = document.activeElement;
  if (holder !== field) throw new Error('the focus left the field before the typing, for ' + (holder ? holder.tagName + '.' + holder.className : 'nothing'));
  const m = meter(field);
  const answer = await s.invoke('xtest', { steps: [{ type: TEXT, intervalMs: 10 }] });
  const sent = answer.sent[0];
  try {
    await until('every key shown', () => m.painted.length >= TEXT.length && m.painted.every((t) => t > 0), 60000);
  } catch (e) {
    m.stop();
    throw new Error(e.message + ': ' + m.painted.length + ' of ' + TEXT.length + ' keys came in, the field holds "' + valueOf(field) + '"');
  }
  m.stop();
  if (valueOf(field) !== TEXT) throw new Error('typed "' + TEXT + '", the field holds "' + valueOf(field) + '"');
  const cost = costs(sent, m);
  setValue(field, '');
  await settle();
  return cost;
}

const FIELDS = [
  ['composer', (f) => f[0]],
  ['signIn', (f) => f[0]],
  ['provider', (f) => f[3]],
  ['commit', (f) => f[0]],
];
try {
  for (const phase of PHASES) {
    if (phase === 'load') await s.invoke('load', { on: true });
    for (const [name, pick] of FIELDS.filter(([n]) => ONLY.length === 0 || ONLY.includes(n))) {
      const fields = await scenes[name]();
      let field = pick(fields);
      if (!field) throw new Error('no field in ' + name + ': ' + fields.map((f) => f && f.name));
      placeBare(field);
      await typeRound(field);  // warm-up: first paints of menus and fonts
      const pairs = [];
      for (let r = 0; r < ROUNDS; r++) {
        const app = r % 2 === 0 ? await typeRound(field) : 0;
        const ref = await typeRound(bare);
        pairs.push({ app: r % 2 === 0 ? app : await typeRound(field), bare: ref });
      }
      bare.remove();
      out[phase][name] = pairs;
      await leave();
    }
    if (phase === 'load') await s.invoke('load', { on: false });
  }
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

// Other work on every core: one busy process per core, ended when the load is taken off or the probe ends.
class Load {
 public:
  void start() {
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        for (unsigned long x = 0;; ++x) asm volatile("" : "+r"(x));
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  void stop() {
    for (pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pids_.clear();
  }
  ~Load() { stop(); }

 private:
  std::vector<pid_t> pids_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  int rounds = 8;
  if (const char* r = std::getenv("VY_TYPING_ROUNDS")) rounds = std::max(1, std::atoi(r));
  Load load;
  auto load_command = [&load](vy::shell::App& app, const vy::shell::CommandCall& call, vy::shell::Responder& respond) {
    if (call.name != "load") return false;
    call.args.value("on", false) ? load.start() : load.stop();
    respond(Json(nullptr));
    (void)app;
    return true;
  };
  auto env = [](const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return Json(v ? v : fallback).dump();
  };
  std::string knobs = "const ROUNDS = " + std::to_string(rounds) + ";\n" +
                      "const ONLY = " + env("VY_TYPING_FIELDS", "") + ".split(',').filter(Boolean);\n" +
                      "const PHASES = " + env("VY_TYPING_PHASES", "idle,load") + ".split(',');\n";
  auto run = vy::test_support::run_typing_probe("vy-typing-bench", knobs + kBenchProbe,
                                                std::chrono::seconds(1800), load_command);
  load.stop();
  if (run.timed_out || !run.report.is_object() || run.report.contains("error")) {
    std::fprintf(stderr, "typing bench failed: %s\n", run.timed_out ? "timed out" : run.report.dump().c_str());
    return 1;
  }
  std::printf("Keystroke cost at 10 ms a key (XTEST): the field's busy time per key over a bare textarea's in the same\n"
              "page, %d pairs per field; then the medians in ms per key, split into queue / handling / frame:\n", rounds);
  std::printf("%-5s %-9s %6s %6s %6s   %-24s %-24s\n", "", "field", "min", "median", "max", "field busy (q/h/f)", "bare busy (q/h/f)");
  bool met = true;
  for (const char* phase : {"idle", "load"}) {
    for (auto& [name, pairs] : run.report[phase].items()) {
      std::vector<double> ratios;
      std::map<std::string, std::vector<double>> app, bare;
      for (auto& p : pairs) {
        for (const char* k : {"busy", "queue", "handle", "frame"}) {
          app[k].push_back(p["app"][k].get<double>());
          bare[k].push_back(p["bare"][k].get<double>());
        }
        ratios.push_back(app["busy"].back() / std::max(0.001, bare["busy"].back()));
      }
      double med = median(ratios);
      met = met && med <= 1.2;
      auto split = [](std::map<std::string, std::vector<double>>& m) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f (%.1f/%.1f/%.1f)", median(m["busy"]), median(m["queue"]),
                      median(m["handle"]), median(m["frame"]));
        return std::string(text);
      };
      std::printf("%-5s %-9s %6.2f %6.2f %6.2f   %-24s %-24s\n", phase, name.c_str(),
                  *std::min_element(ratios.begin(), ratios.end()), med, *std::max_element(ratios.begin(), ratios.end()),
                  split(app).c_str(), split(bare).c_str());
    }
  }
  std::printf("goal: median ratio <= 1.2 in every field, idle and under load: %s\n", met ? "met" : "NOT met");
  return 0;
}
