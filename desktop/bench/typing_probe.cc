// What a keystroke costs in the real program's own fields, against a bare field of the same kind in the same
// page.
//
// The program runs on a virtual display against the stand-in local node; real key presses go through the X
// server's XTEST extension at one every 10 ms, a fast typist's pace, into the chat composer, the sign-in
// page's Hub address field, the model provider form's model field, the git commit box, and the code editor
// of a file tab, on an empty TypeScript file and on a 2,000-line one (about 300 characters of code, lines
// and shifted symbols, typed at a blank line in view). Each field is paired, in the same page and run, with
// a bare field of its kind (an <input> for a one-line field, else a <textarea>) the probe puts right after
// the field (after the composer's field box), in the same container and at the field's size (the editor
// fills its tab: there each takes half), holding the same text with the caret at the same place (for the
// large file, the window of rows the editor's text area holds, as the user sees it): what the
// engine must lay out and paint around either is the same page, so the difference is what the field and its
// page do per key (their handlers, React's renders, the styles a key changes). The two take turns, the one
// that goes first alternating round by round.
//
// How a key's cost is measured: for each key we know when it went out (the XTEST call) and when the frame
// showing its character was painted (the page's input event, then the next animation frame, then a task
// queued from that frame, which runs once its painting is done). A key's cost is the time from the moment
// the page could start on it (the later of its sending and the previous key's frame) to its own frame:
// the busy time of the whole chain, X server, GTK, the engine's input queue, the page's handlers, style,
// layout and paint, split over the keys. A field that keeps up costs about its latency per key; a field that
// falls behind and queues keys costs what it takes to work one off, never the waiting in the queue. Per key
// cost = that busy time / keys; the figure printed is the field's cost over the bare field's, paired
// round by round, as min/median/max, first on an idle machine, then beside four busy processes. The goal is
// a median of at most 1.2, and no more than 100 ms more left to arrive after the last key than in the bare
// field (the bare one itself lags on a busy machine). The CPU time per key of the web engine's processes
// and of the program's UI side is printed beside: on a shared machine it shows what a key costs whatever
// else runs. Every round checks that the field holds exactly what was typed: a lost or misplaced key fails
// the run.
//
// Run by `make bench` under xvfb-run; VY_TYPING_ROUNDS sets the rounds per field and load (default 8),
// VY_TYPING_FIELDS and VY_TYPING_PHASES narrow a run to some fields ("composer,editor,editorLarge") or
// phases ("idle"). To see where a field's time goes, build the page with performance measures named "vy:..."
// around its work and run the probe on that build (VY_PORTAL_DIST): their count, median and total per key are
// printed for each field (the engine's clock here counts whole milliseconds, so the totals tell more).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/typing_world.h"

namespace {

using vy::shell::Json;

const char* kBenchProbe = R"JS(
const out = { rounds: ROUNDS, idle: {}, load: {}, timings: {} };
const TEXT = 'the quick brown fox jumps over the lazy dog and runs on';
// The reference is the same kind of field as the one measured: a one-line input scrolls its text sideways
// once it passes the field's width, which a textarea of that size (wrapping its lines) never does, and that
// scroll is the engine's work for any one-line field, not the page's.
const bareOf = { textarea: document.createElement('textarea'), input: document.createElement('input') };
bareOf.input.type = 'text';
for (const el of Object.values(bareOf)) el.setAttribute('aria-label', 'bench');
let bare = bareOf.textarea;

// The bare field goes right after the field, in the same container, at the field's size. The code editor
// fills its file tab: the bare one takes the lower half of the tab, the editor keeps the upper half.
function placeBare(field) {
  bare = field.tagName === 'INPUT' ? bareOf.input : bareOf.textarea;
  const tab = field.closest('.fv-editor');
  const anchor = tab || field.closest('.cq-rich-box') || field;
  const r = anchor.getBoundingClientRect();
  const height = tab ? Math.round(r.height / 2) - 8 : Math.max(32, Math.round(r.height));
  bare.style.cssText = `display:block;box-sizing:border-box;margin:4px 0;width:${Math.round(r.width)}px;height:${height}px;flex:none`;
  anchor.after(bare);
}

// For each key typed into `field`: when its keydown began, when its input event had been handled by every
// listener (the page's own included), and when the frame that shows it was painted.
function meter(field) {
  const m = { down: [], handled: [], painted: [] };
  let batch = [];
  const now = () => performance.timeOrigin + performance.now();
  const inField = (e) => e.target === field || field.contains(e.target);
  // A shifted character's Shift comes first as a key of its own, with no input.
  const onDown = (e) => inField(e) && e.key !== 'Shift' && m.down.push(now());
  const onHandled = (e) => {
    if (!inField(e)) return;
    m.handled.push(now());
    batch.push(m.painted.length);
    m.painted.push(0);
    if (batch.length > 1) return;
    requestAnimationFrame(() => {
      const done = batch;
      batch = [];
      // A task queued from the frame's callbacks runs once the frame is painted. A timer, not a message
      // channel: the engine routes every new channel's messages through its network process, at a cost that
      // grows with the channels made before.
      setTimeout(() => {
        const t = now();
        for (const i of done) m.painted[i] = t;
      }, 0);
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
// the key, and from there to the painted frame (style, layout, paint); and what was left to arrive once the
// last key had gone out: from its sending to its frame.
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
  c.lag = m.painted[sent.length - 1] - sent[sent.length - 1];
  return c;
}

// The page's own timings over a field's rounds: every performance measure named "vy:..." (an instrumented
// build's), as its count, median and total per key typed into the field.
function pageTimings(keys) {
  const by = {};
  for (const e of performance.getEntriesByType('measure')) if (e.name.startsWith('vy:')) (by[e.name] ??= []).push(e.duration);
  performance.clearMeasures();
  if (Object.keys(by).length === 0) return null;
  const timed = {};
  for (const [name, ds] of Object.entries(by)) {
    ds.sort((a, b) => a - b);
    timed[name] = { count: ds.length, median: ds[ds.length >> 1], perKey: ds.reduce((a, b) => a + b, 0) / keys };
  }
  return timed;
}

// A round types `scene.text` (TEXT by default) into `field` holding `scene.start` (empty by default), at
// offset `scene.caret` of it (its end by default).
// A large text's editor holds a window of its first rows: the round types into that window as it stands and
// deletes what it typed afterwards through the editor itself (the whole text is checked at the scene's end).
async function typeRound(field, scene) {
  const text = scene.text ?? TEXT;
  const windowed = field.closest('.cq-code-scroll') !== null;
  const start = windowed ? field.value : scene.start ?? '';
  const caret = scene.caret ?? start.length;
  const expected = start.slice(0, caret) + text + start.slice(caret);
  if (!windowed) setValue(field, start);
  field.focus();
  if (field.setSelectionRange) field.setSelectionRange(caret, caret);
  await settle();
  const holder = document.activeElement;
  if (holder !== field) throw new Error('the focus left the field before the typing, for ' + (holder ? holder.tagName + '.' + holder.className : 'nothing'));
  const m = meter(field);
  const cpuBefore = await s.invoke('cpu', {});
  const answer = await s.invoke('xtest', { steps: [{ type: text, intervalMs: 10 }] });
  const sent = answer.sent[0];
  try {
    await until('every key shown', () => m.painted.length >= text.length && m.painted.every((t) => t > 0), 180000);
  } catch (e) {
    m.stop();
    const around = valueOf(field).slice(Math.max(0, caret - 40), caret + text.length + 40);
    const holder = document.activeElement === field ? 'the field' : document.activeElement?.tagName + '.' + document.activeElement?.className;
    throw new Error(e.message + ': ' + m.painted.length + ' of ' + text.length + ' keys came in, the focus is on ' + holder + ', the field holds "' + around + '" around the caret');
  }
  m.stop();
  const cpuAfter = await s.invoke('cpu', {});
  if (valueOf(field) !== expected) throw new Error('typed "' + text + '", the field holds "' + valueOf(field).slice(Math.max(0, caret - 40), caret + text.length + 40) + '" around the caret');
  const cost = costs(sent, m);
  cost.cpuWeb = (cpuAfter.web - cpuBefore.web) / text.length;
  cost.cpuUi = (cpuAfter.ui - cpuBefore.ui) / text.length;
  if (windowed) {
    field.setSelectionRange(caret, caret + text.length);
    document.execCommand('delete');
    await until('the typing deleted', () => field.value === start);
  } else {
    setValue(field, start);
  }
  await settle();
  return cost;
}

// About 300 characters of code, as a fast typist enters it: lines, indentation, shifted symbols.
const CODE = [
  'function total(items: Item[]): number {',
  '  let sum = 0;',
  '  for (const item of items) sum += item.price * item.count;',
  '  return Math.round(sum * 100) / 100;',
  '}',
  '',
  'export const label = (n: number) => `${n.toFixed(2)} EUR`;',
  'export const empty = total([]) === 0;',
  '',
].join('\n');
// The 2,000-line file takes the same code at the start of a blank line in view (line 18).
const LARGE_CARET = LARGE_SOURCE.split('\n').slice(0, 17).join('\n').length + 1;

const FIELDS = [
  ['composer', (f) => f[0]],
  ['signIn', (f) => f[0]],
  ['provider', (f) => f[3]],
  ['commit', (f) => f[0]],
  ['editor', (f) => f[0], { text: CODE, file: 'typing/empty.ts' }],
  ['editorLarge', (f) => f[0], { text: CODE, start: LARGE_SOURCE, caret: LARGE_CARET, file: 'typing/large.ts' }],
];
try {
  for (const phase of PHASES) {
    if (phase === 'load') await s.invoke('load', { on: true });
    for (const [name, pick, scene = {}] of FIELDS.filter(([n]) => ONLY.length === 0 || ONLY.includes(n))) {
      const fields = await scenes[name]();
      let field = pick(fields);
      if (!field) throw new Error('no field in ' + name + ': ' + fields.map((f) => f && f.name));
      placeBare(field);
      // A large text's editor holds a window of its rows in its text area (its first rows here, the caret's
      // line among them): the bare field holds that same window, what the user sees and types into, as it
      // holds the whole text of a small one.
      const bareScene = field.closest('.cq-code-scroll') ? { ...scene, start: field.value } : scene;
      await typeRound(field, scene);  // warm-up: first paints of menus and fonts
      performance.clearMeasures();
      const pairs = [];
      for (let r = 0; r < ROUNDS; r++) {
        const app = r % 2 === 0 ? await typeRound(field, scene) : 0;
        const ref = await typeRound(bare, bareScene);
        pairs.push({ app: r % 2 === 0 ? app : await typeRound(field, scene), bare: ref });
      }
      bare.remove();
      // Whatever the editor shows of it, the file's whole text must be what it was: every typed key reached it
      // and every deletion too (the last autosave writes it).
      if (scene.file) {
        const read = () => call('GET', '/api/v1/files/content?path=' + encodeURIComponent(scene.file), undefined, 'desktop');
        for (const end = Date.now() + 30000; (await read()).content !== (scene.start ?? ''); await sleep(200)) {
          if (Date.now() > end) throw new Error(scene.file + ' was not saved back as it was');
        }
      }
      out[phase][name] = pairs;
      const timed = pageTimings(ROUNDS * (scene.text ?? TEXT).length);
      if (timed) (out.timings[phase] ??= {})[name] = timed;
      await leave();
    }
    if (phase === 'load') await s.invoke('load', { on: false });
  }
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

// Other work beside the program: four busy processes (what a user's build or a video call keeps going), ended
// when the load is taken off or the probe ends. A fixed four, not one per core, so the figure means the same
// on any machine; the load phase is the typing "beside 4 busy loops".
constexpr unsigned kBusyLoops = 4;

class Load {
 public:
  void start() {
    for (unsigned i = 0; i < kBusyLoops; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        // A probe that dies (a crash, a kill) takes its busy loops with it; they would spin on for ever. Killed
        // outright: the program blocks the terminating signals in every thread, these copies of it too.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(0);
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
  const std::vector<pid_t>& pids() const { return pids_; }

 private:
  std::vector<pid_t> pids_;
};

// CPU milliseconds used so far by this process (the program's UI side) and by its children (the web engine's
// processes): what a key costs whatever else the machine runs. The busy loops are children too, and are not
// counted.
// A file of /proc as it reads now, or nothing. Plain reads: the process may end between the folder's listing and
// the read (other work comes and goes on a busy machine), and a stream's failed read then throws out of the
// probe.
std::string read_proc_file(const std::string& path) {
  std::string s;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) s.append(buffer, static_cast<size_t>(n));
  close(fd);
  return s;
}

Json cpu_times(const std::vector<pid_t>& not_counted) {
  const double tick_ms = 1000.0 / sysconf(_SC_CLK_TCK);
  auto used = [tick_ms](const std::string& stat_file, pid_t* parent) {
    std::string s = read_proc_file(stat_file);
    auto after = s.rfind(')');
    if (after == std::string::npos) return -1.0;
    std::istringstream rest(s.substr(after + 2));
    std::string field;
    double total = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 4 && parent) *parent = std::atoi(field.c_str());
      if (i == 14 || i == 15) total += std::atof(field.c_str()) * tick_ms;
    }
    return total;
  };
  double ui = used("/proc/self/stat", nullptr), web = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    if (std::find(not_counted.begin(), not_counted.end(), std::atoi(name.c_str())) != not_counted.end()) continue;
    pid_t parent = 0;
    double ms = used(e.path().string() + "/stat", &parent);
    if (parent == getpid() && ms > 0) web += ms;
  }
  return Json{{"ui", ui}, {"web", web}};
}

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
    if (call.name == "cpu") {
      respond(cpu_times(load.pids()));
      return true;
    }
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
                                                std::chrono::seconds(3600), load_command);
  load.stop();
  if (run.timed_out || !run.report.is_object() || run.report.contains("error")) {
    std::fprintf(stderr, "typing bench failed: %s\n", run.timed_out ? "timed out" : run.report.dump().c_str());
    return 1;
  }
  std::printf("Keystroke cost at 10 ms a key (XTEST): the field's busy time per key over a bare field's in the same\n"
              "page, %d pairs per field; then the medians in ms per key, split into queue / handling / frame, and the\n"
              "medians in ms of what was left to arrive once the last key had gone out (its sending to its frame) and\n"
              "of CPU per key, web engine + UI side:\n", rounds);
  std::printf("%-5s %-11s %6s %6s %6s   %-24s %-24s %-15s %s\n", "", "field", "min", "median", "max", "field busy (q/h/f)",
              "bare busy (q/h/f)", "left field/bare", "CPU field/bare");
  bool met = true;
  for (const char* phase : {"idle", "load"}) {
    for (auto& [name, pairs] : run.report[phase].items()) {
      std::vector<double> ratios, late;
      std::map<std::string, std::vector<double>> app, bare;
      for (auto& p : pairs) {
        for (const char* k : {"busy", "queue", "handle", "frame", "lag", "cpuWeb", "cpuUi"}) {
          app[k].push_back(p["app"][k].get<double>());
          bare[k].push_back(p["bare"][k].get<double>());
        }
        ratios.push_back(app["busy"].back() / std::max(0.001, bare["busy"].back()));
        late.push_back(app["lag"].back() - bare["lag"].back());
      }
      double med = median(ratios);
      met = met && med <= 1.2 && median(late) <= 100;
      auto left = [](double a, double b) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f/%.0f", a, b);
        return std::string(text);
      };
      auto split = [](std::map<std::string, std::vector<double>>& m) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f (%.1f/%.1f/%.1f)", median(m["busy"]), median(m["queue"]),
                      median(m["handle"]), median(m["frame"]));
        return std::string(text);
      };
      std::printf("%-5s %-11s %6.2f %6.2f %6.2f   %-24s %-24s %-15s %.1f+%.1f/%.1f+%.1f\n", phase, name.c_str(),
                  *std::min_element(ratios.begin(), ratios.end()), med, *std::max_element(ratios.begin(), ratios.end()),
                  split(app).c_str(), split(bare).c_str(), left(median(app["lag"]), median(bare["lag"])).c_str(), median(app["cpuWeb"]),
                  median(app["cpuUi"]), median(bare["cpuWeb"]), median(bare["cpuUi"]));
    }
  }
  for (auto& [phase, fields] : run.report["timings"].items()) {
    for (auto& [name, timed] : fields.items()) {
      std::printf("%-5s %-11s page timings (count, median ms, total ms per key):\n", phase.c_str(), name.c_str());
      for (auto& [what, t] : timed.items())
        std::printf("        %-36s %6d %8.2f %8.2f\n", what.c_str(), t["count"].get<int>(), t["median"].get<double>(),
                    t["perKey"].get<double>());
    }
  }
  std::printf("goal: median ratio <= 1.2 in every field, idle and under load, and at most 100 ms more left to arrive\n"
              "after the last key than the bare field (median of the pairs): %s\n", met ? "met" : "NOT met");
  return 0;
}
