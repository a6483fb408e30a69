// SPDX-License-Identifier: MIT
// The queue that carries short messages from the event loop to the rendering thread.
#include "platform/fluidsynth/message_queue.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t Room = 4;
using TQueue = TMessageQueue<Room>;

// Pops until empty, in batches of Batch.
template <std::size_t Batch = 3> std::vector<std::uint32_t> Drain(TQueue& queue) {
    std::vector<std::uint32_t> got;
    std::array<std::uint32_t, Batch> batch;
    while (const std::size_t count = queue.Pop(batch))
        got.insert(got.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(count));
    return got;
}

TEST(MessageQueue, KeepsTheOrderAcrossTheEndOfItsRoom) {
    TQueue queue;
    std::uint32_t next = 0, expected = 0;
    // Pushes of 1 to Room messages, taken in batches of 3, run the counters round the room's
    // end at every offset.
    for (int round = 0; round < 50; ++round) {
        const std::size_t pushes = static_cast<std::size_t>(round) % Room + 1;
        for (std::size_t i = 0; i < pushes; ++i)
            ASSERT_TRUE(queue.Push(next++)) << "round " << round;
        EXPECT_FALSE(queue.Empty());
        for (const std::uint32_t message : Drain(queue))
            ASSERT_EQ(message, expected++) << "round " << round;
        ASSERT_TRUE(queue.Empty()) << "round " << round;
    }
    EXPECT_EQ(expected, next);
}

TEST(MessageQueue, AFullQueueRefusesAMessageAndTakesOneAgainOnceRoomIsMade) {
    TQueue queue;
    for (std::uint32_t i = 0; i < Room; ++i)
        ASSERT_TRUE(queue.Push(i));
    EXPECT_FALSE(queue.Push(100)) << "full";
    std::array<std::uint32_t, 1> one;
    ASSERT_EQ(queue.Pop(one), 1u);
    EXPECT_EQ(one[0], 0u);
    EXPECT_TRUE(queue.Push(101)) << "one slot free";
    EXPECT_FALSE(queue.Push(102)) << "full again";
    EXPECT_EQ(Drain(queue), (std::vector<std::uint32_t>{1, 2, 3, 101}))
        << "the refused messages are not in it";
    EXPECT_EQ(queue.Pop(one), 0u) << "empty";
}

// Only the oldest message is looked at: one that is kept stops the taking, even with others
// behind it that would go.
TEST(MessageQueue, PopIfTakesOnlyFromTheFront) {
    TQueue queue;
    for (std::uint32_t message : {1u, 2u, 7u, 3u})
        ASSERT_TRUE(queue.Push(message));
    const auto small = [](std::uint32_t message) { return message < 5; };
    int taken = 0;
    while (queue.PopIf(small))
        ++taken;
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(Drain(queue), (std::vector<std::uint32_t>{7, 3}));
    EXPECT_FALSE(queue.PopIf(small)) << "empty";
}

// How far one side of a hand-off has got. The other side sleeps on it when the queue is full or
// empty, rather than spinning or yielding: on a busy machine a thread that yields gives its turn
// to whatever else runs there, and the hand-offs then take as long as the machine pleases.
class TProgress {
public:
    struct TLook {
        std::uint64_t Steps;
        bool Ended;
    };
    void Step() {
        Change([this] { ++Steps; });
    }
    void End() {
        Change([this] { Ended = true; });
    }
    TLook Look() {
        std::lock_guard lock(Lock);
        return {Steps, Ended};
    }
    // Until a step or the end came after `seen`; false when none came in a minute, which only a
    // queue that lost or kept back a message lets happen.
    bool WaitPast(const TLook& seen) {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, std::chrono::minutes(1),
                                [&] { return Steps != seen.Steps || Ended != seen.Ended; });
    }

private:
    template <typename F> void Change(F change) {
        {
            std::lock_guard lock(Lock);
            change();
        }
        Changed.notify_all();
    }
    std::mutex Lock;
    std::condition_variable Changed;
    std::uint64_t Steps = 0;
    bool Ended = false;
};

// One thread pushes as the event loop does, another takes them as the rendering thread does;
// the small room keeps the queue full or empty most of the time on both sides.
TEST(MessageQueue, OneProducerAndOneConsumerThreadLoseAndRepeatNothing) {
    constexpr std::uint32_t Messages = 200000;
    TQueue queue;
    TProgress pushed, taken;
    std::vector<std::uint32_t> got; // the consumer's until it has ended
    got.reserve(Messages);
    std::thread consumer([&] {
        std::array<std::uint32_t, 3> batch;
        while (got.size() <= Messages) {
            // Looked at before the queue: once the producer has ended, an empty queue stays so.
            const TProgress::TLook seen = pushed.Look();
            if (const std::size_t count = queue.Pop(batch)) {
                got.insert(got.end(), batch.begin(),
                           batch.begin() + static_cast<std::ptrdiff_t>(count));
                taken.Step();
            } else if (seen.Ended || !pushed.WaitPast(seen)) {
                break;
            }
        }
        taken.End();
    });
    for (std::uint32_t i = 0; i < Messages;) {
        const TProgress::TLook seen = taken.Look();
        if (queue.Push(i)) {
            ++i;
            pushed.Step();
        } else if (seen.Ended || !taken.WaitPast(seen)) {
            break;
        }
    }
    pushed.End();
    consumer.join();

    ASSERT_EQ(got.size(), Messages);
    for (std::uint32_t i = 0; i < Messages; ++i)
        ASSERT_EQ(got[i], i) << "message " << i;
    EXPECT_TRUE(queue.Empty());
}

} // namespace
