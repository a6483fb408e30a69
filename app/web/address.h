// SPDX-License-Identifier: MIT
#pragma once

#include "app/main.h"

// The page's address names the chord shown: opened with one, the form shows it; every change
// of the lists writes it there, in place of the address the page has, and an address changed
// by hand shows its chord. An address that names no chord changes nothing.
void FollowAddress(TForm1& form);
