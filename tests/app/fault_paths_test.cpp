// SPDX-License-Identifier: MIT
// The window with the real synthesizer when sound cannot be had: no sound set, a file that is
// no sound set, a sound set cut short, no audio service, no FluidSynth library. The window must
// work as ever, Play must be silent and closing must be clean.
#include "app/main.h"
#include "chord/chord.h"
#include "midi/midi.h"
#include "platform/application.h"
#include "platform/fluidsynth/synthesizer.h"
#include "platform/qt/combobox.h"
#include "platform/qt/peers.h"
#include "tests/support/wait.h"

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string InstalledSoundSet() {
    for (const char* path :
         {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
          "/usr/share/sounds/sf3/default-GM.sf3"})
        if (fs::is_regular_file(path))
            return path;
    return {};
}

// A file in the test's folder holding the given bytes.
std::string FileWith(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::current_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string Head(const std::string& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

struct FaultCase {
    const char* Name;
    std::vector<std::string> SoundSets;
    std::vector<std::string> Drivers;
    std::vector<std::pair<std::string, std::string>> Settings;
    bool Opens; // the output opens, though it cannot sound
    std::string Library = TSynthesizerOptions{}.Library;
    bool Loads = false; // the sound set loads: sound comes once audio does
};

std::vector<FaultCase> Cases() {
    const std::string soundSet = InstalledSoundSet();
    return {
        {"NoSoundSet", {}, {}, {}, false},
        {"MissingFile", {"/nonexistent/default-GM.sf2"}, {}, {}, false},
        // What the files hold is found out only while loading.
        {"NotASoundSet", {FileWith("not-a-sound-set.sf2", "not a sound set\n")}, {}, {}, true},
        // The header says sound set, the rest is missing.
        {"TruncatedSoundSet", {FileWith("truncated.sf2", Head(soundSet, 64 * 1024))}, {}, {}, true},
        {"NoAudioService",
         {soundSet},
         {"pulseaudio", "alsa"},
         {{"audio.pulseaudio.server", "unix:/nonexistent/pulse/native"},
          {"audio.alsa.device", "hw:99"}},
         true,
         TSynthesizerOptions{}.Library,
         true},
        {"NoFluidSynthLibrary",
         {soundSet},
         {"pulseaudio", "alsa"},
         {},
         true,
         "libharmodex-nonexistent.so.3"},
    };
}

class FaultyOutput : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyOutput, WindowWorksPlayIsSilentCloseIsClean) {
    ASSERT_FALSE(InstalledSoundSet().empty()) << "the set-up installs a General MIDI sound set";
    const FaultCase& fault = GetParam();
    TSynthesizer* opened = nullptr;
    SetDefaultMidiOutputFactory([&] {
        TSynthesizerOptions options;
        options.SoundFonts = fault.SoundSets;
        options.AudioDrivers = fault.Drivers;
        options.Settings = fault.Settings;
        options.Library = fault.Library;
        auto synthesizer = TSynthesizer::Open(options);
        opened = synthesizer.get();
        return synthesizer;
    });

    Application->CreateForm(Form1);
    QtWidget(*Form1)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWidget(*Form1)));
    EXPECT_EQ(MidiOut != nullptr, fault.Opens);

    for (int press = 0; press < 3; ++press)
        QTest::mouseClick(QtWidget(*Form1->Button2), Qt::LeftButton);
    if (opened && fault.Loads) {
        EXPECT_TRUE(opened->WaitUntilLoaded());
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened->AudioAttempts() >= 1; }, PatienceMs));
        EXPECT_EQ(opened->AudioStarts(), 0);
    } else if (opened) {
        EXPECT_FALSE(opened->WaitUntilLoaded());
        std::vector<float> left(4096), right(4096);
        opened->Render(4096, left.data(), right.data());
        EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
        EXPECT_EQ(opened->ActiveVoices(), 0);
    }

    // The lists and the picture go on as ever.
    QtComboBox(*Form1->ComboBox1)->setFocus();
    QTest::keyClick(QtComboBox(*Form1->ComboBox1)->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(RootIndex, 1);
    QTest::mouseClick(QtWidget(*Form1->Button2), Qt::LeftButton);

    Application->DestroyForms();
    EXPECT_EQ(MidiOut, nullptr);
    SetDefaultMidiOutputFactory({});
    SetRoot(0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultyOutput, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
