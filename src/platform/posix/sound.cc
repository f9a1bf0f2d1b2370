// The sound server's client library is loaded with dlopen and declared here
// by the few functions and records we use of it: their form is the
// library's stable interface (soname libpulse.so.0), and the build needs no
// headers of it.
#include "platform/posix/sound.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/wave_file.h"

namespace qv::platform::posix {
namespace {

// The client library's records and constants, as its interface fixes them.
struct pa_mainloop;
// Opaque handles: only pointers to them pass between this code and the library, so their layout
// never matters here.
struct pa_mainloop_api;
struct pa_context;
struct pa_operation;
struct pa_simple;
// The field order and types must match the library's record, because a pointer to it goes to
// simple_new; `format` holds a SampleFormat value.
struct pa_sample_spec {
  int format;
  uint32_t rate;
  uint8_t channels;
};
// The server's description begins with these four texts.
struct pa_server_info_head {
  // Only the leading fields are declared, and the server-info callback reads none beyond them, so
  // the rest of the record can stay undeclared.
  const char* user_name;
  const char* host_name;
  const char* server_version;
  const char* server_name;
};
// Passed as the flags of context_connect.
constexpr int kContextNoAutospawn = 1;
// Compared against what context_get_state returns while connecting.
constexpr int kContextReady = 4, kContextFailed = 5, kContextTerminated = 6;
constexpr int kStreamPlayback = 1;
// Values for pa_sample_spec::format; the gaps are formats PulseFormat never returns.
enum SampleFormat { kU8 = 0, kALaw = 1, kULaw = 2, kS16LE = 3, kFloat32LE = 5, kS32LE = 7, kS24LE = 9 };

using SinkCallback = void (*)(pa_context*, const void* sink, int eol, void* user);
using ServerCallback = void (*)(pa_context*, const pa_server_info_head* info, void* user);

// One pointer per library function, filled by Bind. `loaded` is true only when every pointer
// resolved, and AskSoundServer and PlayWaveFile check it before calling any of them.
struct PulseLibrary {
  pa_mainloop* (*mainloop_new)();
  pa_mainloop_api* (*mainloop_get_api)(pa_mainloop*);
  int (*mainloop_prepare)(pa_mainloop*, int timeout_us);
  int (*mainloop_poll)(pa_mainloop*);
  int (*mainloop_dispatch)(pa_mainloop*);
  void (*mainloop_free)(pa_mainloop*);
  pa_context* (*context_new)(pa_mainloop_api*, const char*);
  int (*context_connect)(pa_context*, const char*, int, const void*);
  int (*context_get_state)(pa_context*);
  pa_operation* (*context_get_sink_info_list)(pa_context*, SinkCallback, void*);
  pa_operation* (*context_get_server_info)(pa_context*, ServerCallback, void*);
  void (*context_disconnect)(pa_context*);
  void (*context_unref)(pa_context*);
  void (*operation_unref)(pa_operation*);
  pa_simple* (*simple_new)(const char*, const char*, int, const char*, const char*, const pa_sample_spec*,
                           const void*, const void*, int*);
  int (*simple_write)(pa_simple*, const void*, size_t, int*);
  int (*simple_drain)(pa_simple*, int*);
  void (*simple_free)(pa_simple*);
  bool loaded = false;
};

// Stores the symbol even when it is null and reports whether it was found; a null library (a
// failed dlopen) skips dlsym and gives false. Chained with &&, the first missing symbol stops the
// chain, so later pointers stay null.
template <typename F>
bool Bind(void* library, const char* name, F* into) {
  void* symbol = library ? dlsym(library, name) : nullptr;
  *into = reinterpret_cast<F>(symbol);
  return symbol != nullptr;
}

// The library, loaded on first use and kept for the rest of the run.
const PulseLibrary& Pulse() {
  // call_once makes a single load even when AskSoundServer and a player thread reach here
  // together.
  static PulseLibrary lib;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_NOW resolves everything at load, so a broken library fails here rather than at a later
    // call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* core = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    // The simple API is tried only when the core library loaded.
    void* simple = core ? dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
    lib.loaded = Bind(core, "pa_mainloop_new", &lib.mainloop_new) &&
                 Bind(core, "pa_mainloop_get_api", &lib.mainloop_get_api) &&
                 Bind(core, "pa_mainloop_prepare", &lib.mainloop_prepare) &&
                 Bind(core, "pa_mainloop_poll", &lib.mainloop_poll) &&
                 Bind(core, "pa_mainloop_dispatch", &lib.mainloop_dispatch) &&
                 Bind(core, "pa_mainloop_free", &lib.mainloop_free) &&
                 Bind(core, "pa_context_new", &lib.context_new) &&
                 Bind(core, "pa_context_connect", &lib.context_connect) &&
                 Bind(core, "pa_context_get_state", &lib.context_get_state) &&
                 Bind(core, "pa_context_get_sink_info_list", &lib.context_get_sink_info_list) &&
                 Bind(core, "pa_context_get_server_info", &lib.context_get_server_info) &&
                 Bind(core, "pa_context_disconnect", &lib.context_disconnect) &&
                 Bind(core, "pa_context_unref", &lib.context_unref) &&
                 Bind(core, "pa_operation_unref", &lib.operation_unref) &&
                 Bind(simple, "pa_simple_new", &lib.simple_new) &&
                 Bind(simple, "pa_simple_write", &lib.simple_write) &&
                 Bind(simple, "pa_simple_drain", &lib.simple_drain) &&
                 Bind(simple, "pa_simple_free", &lib.simple_free);
  });
  return lib;
}

int PulseFormat(WaveFormat::Sample sample) {
  switch (sample) {
    case WaveFormat::Sample::kU8: return kU8;
    case WaveFormat::Sample::kS16LE: return kS16LE;
    case WaveFormat::Sample::kS24LE: return kS24LE;
    case WaveFormat::Sample::kS32LE: return kS32LE;
    case WaveFormat::Sample::kFloat32LE: return kFloat32LE;
    case WaveFormat::Sample::kALaw: return kALaw;
    case WaveFormat::Sample::kULaw: return kULaw;
  }
  // Reached only by a value no case names.
  return kS16LE;
}

// Reads the whole file into one buffer and plays its data section straight from it, `data_size`
// bytes from `data_offset`. The write and the drain both block until the sound is buffered and
// played, which is why this runs on a thread of its own. Any failure ends it silently, and a
// stream, once made, is freed on every path.
void PlayNow(const std::string& file) {
  const PulseLibrary& pa = Pulse();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::optional<WaveFormat> format = ParseWaveFile(bytes);
  if (!format) return;
  const pa_sample_spec spec{PulseFormat(format->sample), format->rate, format->channels};
  int error = 0;
  // A null server and a null device mean the default server and output; null channel map and
  // buffer attributes keep the library's defaults.
  pa_simple* stream = pa.simple_new(nullptr, "qvsched", kStreamPlayback, nullptr, "error sound", &spec, nullptr,
                                    nullptr, &error);
  if (!stream) return;
  // Drains only after a complete write, so a failed write does not wait.
  if (pa.simple_write(stream, bytes.data() + format->data_offset, format->data_size, &error) == 0)
    pa.simple_drain(stream, &error);
  pa.simple_free(stream);
}

}  // namespace

// Builds a private main loop and context, turns the loop until the connection is ready, fails or
// the deadline passes, then sends two queries and turns it until both have answered or time runs
// out. Everything is torn down before returning.
std::optional<SoundServer> AskSoundServer() {
  const PulseLibrary& pa = Pulse();
  if (!pa.loaded) return std::nullopt;
  pa_mainloop* loop = pa.mainloop_new();
  if (!loop) return std::nullopt;
  pa_context* context = pa.context_new(pa.mainloop_get_api(loop), "qvsched");
  // Shared with the callbacks through their user pointer; it lives in this frame, which outlasts
  // every loop turn.
  struct Answers {
    SoundServer server;
    bool server_done = false, sinks_done = false;
  } answers;
  bool ready = false;
  // One deadline covers both connecting and querying: a connection taking 300 ms leaves 200 ms for
  // the answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSoundServerWaitMs);
  // One turn of the loop, waiting no later than the deadline; false once it is past.
  auto turn = [&] {
    // The time left becomes the poll timeout in microseconds: 120 ms left gives 120000.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa.mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa.mainloop_poll(loop) < 0 ||
        pa.mainloop_dispatch(loop) < 0)
      return false;
    return true;
  };
  // The question must not start a server where none runs.
  if (context && pa.context_connect(context, nullptr, kContextNoAutospawn, nullptr) >= 0) {
    for (;;) {
      // The state is checked before each turn, so a context that is already ready waits for
      // nothing.
      const int state = pa.context_get_state(context);
      if (state == kContextReady) {
        ready = true;
        break;
      }
      if (state == kContextFailed || state == kContextTerminated || !turn()) break;
    }
  }
  if (ready) {
    // Both queries are sent before any waiting, so the same turns serve both.
    pa_operation* server = pa.context_get_server_info(
        context,
        [](pa_context*, const pa_server_info_head* info, void* user) {
          auto* a = static_cast<Answers*>(user);
          if (info) {
            // A null text becomes "", because building a std::string from a null pointer is
            // undefined.
            a->server.name = info->server_name ? info->server_name : "";
            a->server.version = info->server_version ? info->server_version : "";
          }
          // Marked done even without info, so a failed query does not hold the wait until the
          // deadline.
          a->server_done = true;
        },
        &answers);
    pa_operation* sinks = pa.context_get_sink_info_list(
        context,
        [](pa_context*, const void* sink, int eol, void* user) {
          auto* a = static_cast<Answers*>(user);
          // The list callback runs once per sink and then once with a nonzero `eol`; only non-null
          // sinks are counted.
          if (eol) a->sinks_done = true;
          else if (sink) ++a->server.outputs;
        },
        &answers);
    while (!(answers.server_done && answers.sinks_done) && turn()) {
    }
    // Either query may be null when it could not be sent.
    if (server) pa.operation_unref(server);
    if (sinks) pa.operation_unref(sinks);
  }
  if (context) {
    // The context goes before the loop, because it was made on the loop's API.
    pa.context_disconnect(context);
    pa.context_unref(context);
  }
  pa.mainloop_free(loop);
  // Only the sink count is required: when the sinks answer at 450 ms and the server info never
  // comes, the result has `outputs` set and an empty name and version.
  if (!ready || !answers.sinks_done) return std::nullopt;
  return answers.server;
}

// The thread gets its own copy of the name, since the caller's view need not outlive this call.
// Nobody joins the thread, so what PlayNow does is never reported back.
bool PlayWaveFile(std::string_view file) {
  if (!Pulse().loaded) return false;
  try {
    // The server and the device may take their time; the error dialog does not wait.
    std::thread(PlayNow, std::string(file)).detach();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace qv::platform::posix
