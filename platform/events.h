// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// The common base of everything that raises events, so a handler can tell who raised one.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event handler: it gets the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;
