// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Asks the desktop to open a web address with whatever it uses for them. Only http and https
// addresses are passed on. Returns whether the desktop took the request; nothing is shown
// either way.
bool OpenWebAddress(const QString& address);
