// SPDX-License-Identifier: MIT
#include "peers.h"

#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace {
// Qt keeps references to these for the life of the application.
int QtArgc = 1;
char QtProgramName[] = "harmodex";
char* QtArgv[] = {QtProgramName, nullptr};

// The program's icon, as its resources carry it.
const QString IconResource = QStringLiteral(":/icons/harmodex.png");
} // namespace

TApplication::TApplication() : PeerObject(std::make_unique<TApplicationPeer>()) {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

bool TApplication::Initialize() {
    if (QApplication::instance())
        return true;
    PeerObject->Qt = std::make_unique<QApplication>(QtArgc, QtArgv);
    // Qt's own texts (context menus, message box buttons) in the desktop's language.
    auto* translator = new QTranslator(PeerObject->Qt.get());
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    if (QFile::exists(IconResource))
        QGuiApplication::setWindowIcon(QIcon(IconResource));
    return true;
}

void TApplication::SetTitle(std::string_view title) {
    TitleText = title;
    QGuiApplication::setApplicationDisplayName(QtText(title));
}

void TApplication::SetDesktopName(std::string_view name) {
    QGuiApplication::setDesktopFileName(QtText(name));
}

int TApplication::Run() {
    if (!Main)
        return 0;
    Main->Show();
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}

void TApplication::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QtText(TitleText), QtText(text), QMessageBox::Ok,
                    Main ? QtWidget(*Main) : nullptr);
    box.exec();
}
