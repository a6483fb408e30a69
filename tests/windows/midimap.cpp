// SPDX-License-Identifier: MIT
// A MIDI driver for the tests that stands in for Wine's MIDI mapper: one output that writes every
// short message it gets, as eight hex digits a line, to the file HARMODEX_MIDI_LOG names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, whose types they use, and in this order.
#include <mmsystem.h>
// clang-format off
#include <mmddk.h>
// clang-format on

#include <cstdio>

namespace {

void Log(const char* format, DWORD_PTR value) {
    char path[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("HARMODEX_MIDI_LOG", path, MAX_PATH))
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, format, static_cast<unsigned long>(value));
        std::fclose(file);
    }
}

MIDIOPENDESC Opened{};
DWORD OpenFlags = 0;

// Tells the program's callback, if it asked for one, that the output opened or closed.
// DriverCallback is not in mingw's import library.
void Notify(UINT message) {
    using TDriverCallback =
        BOOL(WINAPI*)(DWORD_PTR, DWORD, HDRVR, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR);
    const HMODULE winmm = GetModuleHandleW(L"winmm.dll");
    const auto callback = winmm ? reinterpret_cast<TDriverCallback>(reinterpret_cast<void*>(
                                      GetProcAddress(winmm, "DriverCallback")))
                                : nullptr;
    if (callback)
        callback(Opened.dwCallback, HIWORD(OpenFlags), reinterpret_cast<HDRVR>(Opened.hMidi),
                 message, Opened.dwInstance, 0, 0);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    DriverProc(DWORD_PTR, HDRVR, UINT message, LPARAM, LPARAM) {
    switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_OPEN:
    case DRV_CLOSE:
    case DRV_ENABLE:
    case DRV_DISABLE:
        return 1;
    default:
        return 0;
    }
}

extern "C" __declspec(dllexport) DWORD CALLBACK
    modMessage(UINT, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
    switch (message) {
    case MODM_GETNUMDEVS:
        return 1;
    case MODM_GETDEVCAPS: {
        auto* caps = reinterpret_cast<MIDIOUTCAPSW*>(param1);
        if (!caps || param2 < sizeof(MIDIOUTCAPSW))
            return MMSYSERR_INVALPARAM;
        *caps = MIDIOUTCAPSW{};
        lstrcpynW(caps->szPname, L"Harmodex test output", MAXPNAMELEN);
        caps->wTechnology = MOD_MAPPER;
        caps->wVoices = caps->wNotes = 16;
        caps->wChannelMask = 0xFFFF;
        return MMSYSERR_NOERROR;
    }
    case MODM_OPEN:
        if (param1)
            Opened = *reinterpret_cast<const MIDIOPENDESC*>(param1);
        OpenFlags = static_cast<DWORD>(param2);
        *reinterpret_cast<DWORD_PTR*>(user) = 0;
        Log("open %lu\n", param2);
        Notify(MOM_OPEN);
        return MMSYSERR_NOERROR;
    case MODM_CLOSE:
        Log("close %lu\n", 0);
        Notify(MOM_CLOSE);
        return MMSYSERR_NOERROR;
    case MODM_DATA:
        Log("%08lX\n", param1);
        return MMSYSERR_NOERROR;
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}
