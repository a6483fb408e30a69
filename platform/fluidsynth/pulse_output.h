// SPDX-License-Identifier: MIT
#pragma once
// The synthesizer's own PulseAudio client, on libpulse's asynchronous API: libpulse's thread
// calls the renderer straight into the stream's buffer. It serves PipeWire too, through its
// PulseAudio server.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct TPulseLibrary;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// The buffer a stream asks the server for, kept by its owner across streams: each stream starts
// with the size the last one ended with.
struct TStreamBuffer {
    std::atomic<int> Frames;
    std::atomic<int> Growths{0};
    const int MostFrames;

    TStreamBuffer(int frames, int most) : Frames(frames), MostFrames(most) {}
};

// What a stream calls on libpulse's thread, with nothing held that the event loop takes: fills
// `frames` frames of interleaved stereo samples, allocating nothing and logging nothing.
struct TPulseRenderer {
    void (*Render)(void* data, int frames, float* interleaved) = nullptr;
    void* Data = nullptr;
};

// One connection to a server, and at most one stream on it at a time. Nothing here waits for
// the server beyond the time it is given: closing, even while the server hangs, takes only
// libpulse's own thread's end.
class TPulseConnection {
public:
    using TCancelled = std::function<bool()>;

    // Null when libpulse is missing, the server refuses, or it does not answer within `wait`
    // or before `cancelled` holds. An empty server is the user's default one.
    // libpulse's thread asks for real-time scheduling at `realtimePriority`, unless it is 0.
    static std::unique_ptr<TPulseConnection> Open(const std::string& server, int realtimePriority,
                                                  std::chrono::milliseconds wait,
                                                  const TCancelled& cancelled);
    ~TPulseConnection();
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    // False once the server has gone.
    bool Alive();

    // Starts a stream that asks for `buffer`'s size and grows it after each dropout; true once
    // the server has taken it. The renderer and the buffer must outlive the stream.
    bool Play(const TPulseRenderer& renderer, TStreamBuffer& buffer, int rate,
              std::chrono::milliseconds wait, const TCancelled& cancelled);
    // Leaves the server: from its return on, the renderer is not called again.
    void Stop();

    static constexpr int FrameBytes = 2 * sizeof(float);

private:
    TPulseConnection() = default;
    // Until `state`, looked at under libpulse's lock, is 1 (true) or -1 (false); false too when
    // the time runs out or the wait is cancelled.
    bool WaitUntil(const std::function<int()>& state, std::chrono::milliseconds wait,
                   const TCancelled& cancelled);
    void Grow();

    static void Changed(void* self);
    static void Write(pa_stream* stream, std::size_t bytes, void* self);
    static void Underflow(pa_stream* stream, void* self);

    const TPulseLibrary* Pulse = nullptr;
    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;
    pa_stream* Stream = nullptr;

    // Set and read on libpulse's thread, or with its lock held.
    TPulseRenderer Renderer;
    TStreamBuffer* Buffer = nullptr;
    // Frames given since the stream started, less a buffer after it ran dry.
    long long Written = 0;

    // The state callbacks wake whoever waits for the server.
    std::mutex ChangeLock;
    std::condition_variable Change;
    int Changes = 0;
};
