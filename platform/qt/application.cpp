// SPDX-License-Identifier: MIT
#include "peers.h"

#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// Qt keeps references to these for the life of the application.
int QtArgc = 1;
char QtProgramName[] = "harmodex";
char* QtArgv[] = {QtProgramName, nullptr};

// The program's icon, as its resources carry it.
const QString IconResource = QStringLiteral(":/icons/harmodex.png");

constexpr const char* NoDisplay = "harmodex: cannot open the display\n";

// Whether Qt's window system, as the environment picks it, needs a display server named in the
// environment: X and Wayland do, the offscreen and framebuffer ones do not.
bool NoDisplayToOpen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool needsServer =
        platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    return needsServer && qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty();
}

// While Qt connects to the display its messages are held back: they are shown once it has
// connected, and replaced by one line when it cannot connect, where Qt would abort instead.
struct THeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};
std::vector<THeldMessage>* HeldMessages = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(NoDisplay, stderr);
        std::_Exit(1);
    }
    HeldMessages->push_back({type, QByteArray(context.category), text});
}
} // namespace

bool TApplication::Initialize() {
    if (QApplication::instance())
        return true;
    if (NoDisplayToOpen()) {
        std::fputs(NoDisplay, stderr);
        return false;
    }
    std::vector<THeldMessage> held;
    HeldMessages = &held;
    const QtMessageHandler shown = qInstallMessageHandler(HoldMessage);
    PeerObject->Qt = std::make_unique<QApplication>(QtArgc, QtArgv);
    qInstallMessageHandler(shown);
    HeldMessages = nullptr;
    for (const THeldMessage& message : held)
        qt_message_output(message.Type,
                          QMessageLogContext(nullptr, 0, nullptr, message.Category.constData()),
                          message.Text);
    InstallAccessibility();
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
