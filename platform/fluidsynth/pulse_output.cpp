// SPDX-License-Identifier: MIT
#include "pulse_output.h"

#include "pulse_library.h"
#include "realtime.h"

#include <algorithm>

namespace {

// A third of the buffer is asked for at a time: two thirds stay queued when the server asks,
// and the server keeps the last third in the sink, so the whole way to the speaker is four
// thirds of the buffer.
pa_buffer_attr Attributes(int frames) {
    const auto bytes = [](int count) {
        return static_cast<std::uint32_t>(count) * TPulseConnection::FrameBytes;
    };
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytes(frames);
    attributes.minreq = bytes(frames / 3);
    // The first write fills the whole buffer, so the stream starts as soon as it is in. After
    // a dropout the stream waits for as much again, so that it drops out once, not in a crackle.
    attributes.prebuf = attributes.tlength - attributes.minreq;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    return attributes;
}

int RealtimePriorityOf(void* data) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(data));
}

} // namespace

std::unique_ptr<TPulseConnection> TPulseConnection::Open(const std::string& server,
                                                         int realtimePriority,
                                                         std::chrono::milliseconds wait,
                                                         const TCancelled& cancelled) {
    const TPulseLibrary* pulse = LoadPulse();
    if (!pulse)
        return nullptr;
    std::unique_ptr<TPulseConnection> connection(new TPulseConnection);
    connection->Pulse = pulse;
    connection->Loop = pulse->pa_threaded_mainloop_new();
    if (!connection->Loop)
        return nullptr;
    pa_mainloop_api* api = pulse->pa_threaded_mainloop_get_api(connection->Loop);
    connection->Context = pulse->pa_context_new(api, "Harmodex");
    if (!connection->Context)
        return nullptr;
    pulse->pa_context_set_state_callback(
        connection->Context, [](pa_context*, void* self) { Changed(self); }, connection.get());
    if (pulse->pa_context_connect(connection->Context, server.empty() ? nullptr : server.c_str(),
                                  PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pulse->pa_threaded_mainloop_start(connection->Loop) < 0)
        return nullptr;
    if (realtimePriority > 0) {
        // On libpulse's thread, which renders, before any stream asks it to.
        pulse->pa_threaded_mainloop_lock(connection->Loop);
        pulse->pa_mainloop_api_once(
            api, [](pa_mainloop_api*, void* data) { MakeThreadRealtime(RealtimePriorityOf(data)); },
            reinterpret_cast<void*>(static_cast<std::intptr_t>(realtimePriority)));
        pulse->pa_threaded_mainloop_unlock(connection->Loop);
    }
    pa_context* context = connection->Context;
    const bool ready = connection->WaitUntil(
        [&] {
            const pa_context_state_t state = pulse->pa_context_get_state(context);
            return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
        },
        wait, cancelled);
    return ready ? std::move(connection) : nullptr;
}

TPulseConnection::~TPulseConnection() {
    Stop();
    if (Loop)
        Pulse->pa_threaded_mainloop_stop(Loop);
    // libpulse's thread has ended: nothing else calls into the context.
    if (Context) {
        Pulse->pa_context_set_state_callback(Context, nullptr, nullptr);
        Pulse->pa_context_disconnect(Context);
        Pulse->pa_context_unref(Context);
    }
    if (Loop)
        Pulse->pa_threaded_mainloop_free(Loop);
}

bool TPulseConnection::Alive() {
    Pulse->pa_threaded_mainloop_lock(Loop);
    const bool ready = Pulse->pa_context_get_state(Context) == PA_CONTEXT_READY;
    Pulse->pa_threaded_mainloop_unlock(Loop);
    return ready;
}

bool TPulseConnection::Play(const TPulseRenderer& renderer, TStreamBuffer& buffer, int rate,
                            std::chrono::milliseconds wait, const TCancelled& cancelled) {
    Stop();
    Pulse->pa_threaded_mainloop_lock(Loop);
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate), 2};
    Stream = Pulse->pa_stream_new(Context, "Harmodex", &format, nullptr);
    int connected = -1;
    if (Stream) {
        Renderer = renderer;
        Buffer = &buffer;
        Written = 0;
        Pulse->pa_stream_set_state_callback(
            Stream, [](pa_stream*, void* self) { Changed(self); }, this);
        Pulse->pa_stream_set_write_callback(Stream, &TPulseConnection::Write, this);
        Pulse->pa_stream_set_underflow_callback(Stream, &TPulseConnection::Underflow, this);
        const pa_buffer_attr attributes = Attributes(buffer.Frames);
        connected = Pulse->pa_stream_connect_playback(Stream, nullptr, &attributes,
                                                      PA_STREAM_NOFLAGS, nullptr, nullptr);
    }
    Pulse->pa_threaded_mainloop_unlock(Loop);
    const bool ready =
        connected >= 0 &&
        WaitUntil(
            [&] {
                const pa_stream_state_t state = Pulse->pa_stream_get_state(Stream);
                return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
            },
            wait, cancelled);
    if (!ready)
        Stop();
    return ready;
}

void TPulseConnection::Stop() {
    if (!Stream)
        return;
    Pulse->pa_threaded_mainloop_lock(Loop);
    Pulse->pa_stream_set_state_callback(Stream, nullptr, nullptr);
    Pulse->pa_stream_set_write_callback(Stream, nullptr, nullptr);
    Pulse->pa_stream_set_underflow_callback(Stream, nullptr, nullptr);
    Pulse->pa_stream_disconnect(Stream);
    Pulse->pa_stream_unref(Stream);
    Stream = nullptr;
    Pulse->pa_threaded_mainloop_unlock(Loop);
}

bool TPulseConnection::WaitUntil(const std::function<int()>& state, std::chrono::milliseconds wait,
                                 const TCancelled& cancelled) {
    // Closing is looked at this often while the server keeps quiet.
    constexpr auto Look = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::unique_lock changes(ChangeLock);
        const int seen = Changes;
        changes.unlock();
        Pulse->pa_threaded_mainloop_lock(Loop);
        const int now = state();
        Pulse->pa_threaded_mainloop_unlock(Loop);
        if (now != 0)
            return now > 0;
        if (std::chrono::steady_clock::now() > deadline || (cancelled && cancelled()))
            return false;
        changes.lock();
        Change.wait_for(changes, Look, [&] { return Changes != seen; });
    }
}

void TPulseConnection::Changed(void* self) {
    auto& connection = *static_cast<TPulseConnection*>(self);
    {
        const std::lock_guard changes(connection.ChangeLock);
        ++connection.Changes;
    }
    connection.Change.notify_all();
}

// On libpulse's thread, with its lock held: straight into the stream's own memory.
void TPulseConnection::Write(pa_stream* stream, std::size_t bytes, void* self) {
    auto& connection = *static_cast<TPulseConnection*>(self);
    const TPulseLibrary& pulse = *connection.Pulse;
    while (bytes >= FrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pulse.pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes) / FrameBytes * FrameBytes;
        if (size == 0) {
            pulse.pa_stream_cancel_write(stream);
            return;
        }
        const int frames = static_cast<int>(size / FrameBytes);
        connection.Renderer.Render(connection.Renderer.Data, frames, static_cast<float*>(data));
        if (pulse.pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        connection.Written += frames;
        bytes -= size;
    }
}

// Before the first whole buffer is in, the server may report the wait for it as a dropout; and
// one dropout may be reported again until the stream has been given two buffers after it.
void TPulseConnection::Underflow(pa_stream*, void* self) {
    auto& connection = *static_cast<TPulseConnection*>(self);
    const bool dropout = connection.Written >= connection.Buffer->Frames;
    connection.Written = -connection.Buffer->Frames;
    if (dropout)
        connection.Grow();
}

void TPulseConnection::Grow() {
    const int frames = Buffer->Frames;
    const int grown = std::min(frames * 3 / 2, Buffer->MostFrames);
    if (grown <= frames)
        return;
    Buffer->Frames = grown;
    ++Buffer->Growths;
    const pa_buffer_attr attributes = Attributes(grown);
    if (pa_operation* operation =
            Pulse->pa_stream_set_buffer_attr(Stream, &attributes, nullptr, nullptr))
        Pulse->pa_operation_unref(operation);
}
