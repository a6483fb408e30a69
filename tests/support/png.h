// SPDX-License-Identifier: MIT
#pragma once

#include "platform/picture.h"

#include <string>

// Saves a picture as an RGB PNG file, for looking at what a failing test drew; needs no
// toolkit. False when the file cannot be written.
bool SavePng(const TPicture& picture, const std::string& path);
