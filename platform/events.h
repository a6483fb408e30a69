// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>

// An event handler: it gets the control that raised the event.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Runs a handler, if one is set. An exception that leaves it is shown by the application
// object, and the event loop goes on.
void RunHandler(const TNotifyEvent& handler, QObject* sender);
