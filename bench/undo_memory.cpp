// SPDX-License-Identifier: MIT
// The program's memory over many changes of chord in its real Qt window: the resident set
// before and after CHANGES changes (default 10000), made as a person makes them on the root
// list: Down picks the next item, then typing "c" goes back to C, and so on. Neither picks nor
// typing may make the lists' fields keep a growing undo history. The window's MIDI output is
// left out, so that the synthesizer's loading does not blur the figure.
//   harmodex_undo_memory [changes]
#include "app/main.h"
#include "chord/chord.h"
#include "platform/application.h"
#include "platform/midi.h"
#include "platform/qt/combobox.h"
#include "platform/qt/peers.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The process's resident set, in kB.
long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

// Two changes of chord: the next root picked, then C again typed.
void TwoChanges(QWidget& list) {
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_C);
}

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    SetDefaultMidiOutputFactory([] { return std::unique_ptr<TMidiOutput>(); });
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Harmodex");
    Application->CreateForm(Form1);
    Form1->Show();
    TQtComboBox* box = QtComboBox(*Form1->ComboBox1);
    int changed = 0;
    const TNotifyEvent handler = Form1->ComboBox1->OnChange;
    Form1->ComboBox1->OnChange = [&changed, handler](TObject* sender) {
        ++changed;
        handler(sender);
    };
    box->activateWindow();
    box->setFocus();
    QCoreApplication::processEvents();

    // Qt's caches and the allocator settle first.
    for (int i = 0; i < 500; ++i)
        TwoChanges(*box);
    QCoreApplication::processEvents();
    const long before = ResidentKilobytes();
    changed = 0;
    for (int i = 0; i < changes / 2; ++i)
        TwoChanges(*box);
    QCoreApplication::processEvents();
    const long after = ResidentKilobytes();

    std::printf("resident set before %ld kB, after %d changes of chord %ld kB: %+ld kB\n", before,
                changed, after, after - before);
    if (changed != changes / 2 * 2 || RootIndex != 0) {
        std::fprintf(stderr, "harmodex_undo_memory: the keys did not change the chord\n");
        return 1;
    }
    Application->DestroyForms();
    return 0;
}
