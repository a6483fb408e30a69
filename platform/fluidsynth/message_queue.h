// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

// Short MIDI messages (or what carries them) from one producer thread to one consumer thread at
// a time: no locks, no allocation, fixed room.
template <std::size_t Capacity, class TMessage = std::uint32_t> class TMessageQueue {
    // The counters run on past the end of their type; a slot stays the same across that turn
    // only when the room divides it.
    static_assert(std::has_single_bit(Capacity), "the room must be a power of two");

public:
    // False, and the message is not queued, when Capacity messages are waiting.
    bool Push(const TMessage& message) {
        const std::size_t tail = Tail.load(std::memory_order_relaxed);
        if (tail - Head.load(std::memory_order_acquire) == Capacity)
            return false;
        Slots[tail % Capacity] = message;
        Tail.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Takes up to N of the oldest messages, in the order they came; returns how many.
    template <std::size_t N> std::size_t Pop(std::array<TMessage, N>& into) {
        const std::size_t head = Head.load(std::memory_order_relaxed);
        const std::size_t count = std::min(Tail.load(std::memory_order_acquire) - head, N);
        for (std::size_t i = 0; i < count; ++i)
            into[i] = Slots[(head + i) % Capacity];
        Head.store(head + count, std::memory_order_release);
        return count;
    }
    // Takes the oldest message if it is one that `drop` names; returns whether it did.
    template <class TPredicate> bool PopIf(TPredicate drop) {
        const std::size_t head = Head.load(std::memory_order_relaxed);
        if (Tail.load(std::memory_order_acquire) == head || !drop(Slots[head % Capacity]))
            return false;
        Head.store(head + 1, std::memory_order_release);
        return true;
    }
    bool Empty() const {
        return Head.load(std::memory_order_acquire) == Tail.load(std::memory_order_acquire);
    }

private:
    std::array<TMessage, Capacity> Slots{};
    std::atomic<std::size_t> Head{0};
    std::atomic<std::size_t> Tail{0};
};
