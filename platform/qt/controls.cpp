// SPDX-License-Identifier: MIT
#include "combobox.h"
#include "peers.h"
#include "platform/placement.h"
#include "platform/text.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {

// Never a default button, so Enter and Esc press nothing.
class TQtButton : public QPushButton {
public:
    TQtButton(TButton& owner, QWidget* parent) : QPushButton(parent) {
        setAutoDefault(false);
        setDefault(false);
        connect(this, &QPushButton::clicked, this, [&owner] { RunHandler(owner.OnClick, &owner); });
    }
};

} // namespace

void TQtImage::paintEvent(QPaintEvent*) {
    if (Picture.Empty())
        return;
    // A QImage over the picture's own pixels.
    QImage image(reinterpret_cast<const uchar*>(Picture.Pixels.data()), Picture.Width,
                 Picture.Height, Picture.Width * 4, QImage::Format_RGB32);
    image.setDevicePixelRatio(Picture.Scale);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

void TQtWindow::SetDesignedPosition(QPoint position) {
    Designed = position;
    move(position);
}

void TQtWindow::Place() {
    const QScreen* screen = QGuiApplication::screenAt(Designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    PlacedAt = frameGeometry().size();
    if (!screen)
        return;
    // Qt's coordinates: scaled by QT_SCALE_FACTOR like the window's own. Scaled, a frame's
    // edges may lie on fractions that Qt rounds away: one more, so that the whole frame fits.
    const QRect area = screen->availableGeometry();
    const int rounding = devicePixelRatioF() > 1 ? 1 : 0;
    const TPoint at = OnScreenPosition(PlacedAt.width() + rounding, PlacedAt.height() + rounding,
                                       {Designed.x(), Designed.y()},
                                       {area.x(), area.y(), area.width(), area.height()});
    move(at.X, at.Y);
}

bool TQtWindow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Sent before the window is mapped, so that it opens where it belongs.
    if (type == QEvent::Show && !event->spontaneous())
        Place();
    const bool handled = QWidget::event(event);
    // A window manager frames the window after it is mapped, and Qt learns the frame's size
    // bit by bit with no event of its own: look again as the window is moved, resized or
    // painted, and place it anew whenever the frame's size changed, so that the whole frame
    // lies on the screen. The user's moves keep the size, and with it their position.
    if (isVisible() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint) &&
        frameGeometry().size() != PlacedAt)
        Place();
    return handled;
}

void TControl::SetTabOrder(int order) {
    Order = order;
    // Qt walks a chain of widgets: link the form's controls that have a tab order, in order.
    const std::vector<TControl*> chain = Form.TabChain();
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(QtWidget(*chain[i - 1]), QtWidget(*chain[i]));
}

bool TControl::Focused() const {
    return PeerObject->Widget->hasFocus();
}

void TControl::SetAccessibleName(std::string_view name) {
    NameText = name;
    // Qt tells the screen reader of the change.
    PeerObject->Widget->setAccessibleName(QtText(name));
}

void TControl::SetAccessibleDescription(std::string_view description) {
    DescriptionText = description;
    PeerObject->Widget->setAccessibleDescription(QtText(description));
}

TForm::TForm() : PeerObject(std::make_unique<TFormPeer>()) {}

void TForm::SetCaption(std::string_view caption) {
    PeerObject->Window->setWindowTitle(QtText(caption));
}

void TForm::SetPosition(int left, int top) {
    PeerObject->Window->SetDesignedPosition(QPoint(left, top));
}

void TForm::SetClientSize(int width, int height) {
    // The window sizes itself to its controls and cannot be resized by dragging.
    PeerObject->Window->setFixedSize(width, height);
}

void TForm::SetFont(const TFont& font) {
    // Only installed families are asked for: fontconfig maps missing names to a Latin font, and
    // looking up fallbacks for each of them slows start-up.
    QFont qtFont;
    QStringList families;
    for (const std::string& family : font.Families)
        if (QFontDatabase::hasFamily(QtText(family)))
            families << QtText(family);
    if (!families.isEmpty())
        qtFont.setFamilies(families);
    qtFont.setPixelSize(font.PixelHeight);
    PeerObject->Window->setFont(qtFont);
    // Menus, list popups and message boxes are windows of their own and take the application's
    // font, not their owner's; in a Japanese locale fontconfig's default there is monospaced.
    QApplication::setFont(qtFont);
    for (const char* popup : {"QMenu", "QMessageBox", "QComboMenuItem", "QTipLabel"})
        QApplication::setFont(qtFont, popup);
}

void TForm::Show() {
    PeerObject->Window->show();
}

void TForm::Hide() {
    PeerObject->Window->hide();
}

bool TForm::Visible() const {
    return PeerObject->Window->isVisible();
}

void TForm::Close() {
    PeerObject->Window->close();
}

TImage::TImage(TForm& owner)
    : TControl(owner, std::make_unique<TControlPeer>(new TQtImage(Image, QtWidget(owner)))) {}

TImage::~TImage() = default;

TCanvas& TImage::Canvas() {
    QWidget* widget = QtWidget(*this);
    if (Image.Empty()) {
        Image = TPicture(widget->width(), widget->height(), widget->devicePixelRatioF());
        Painter = std::make_unique<TCanvas>(Image);
    }
    widget->update();
    return *Painter;
}

TComboBox::TComboBox(TForm& owner)
    : TControl(owner, std::make_unique<TControlPeer>(new TQtComboBox(*this, QtWidget(owner)))) {
    List = QtComboBox(*this);
}

TButton::TButton(TForm& owner)
    : TControl(owner, std::make_unique<TControlPeer>(new TQtButton(*this, QtWidget(owner)))) {}

void TButton::SetCaption(std::string_view caption) {
    static_cast<QPushButton*>(QtWidget(*this))->setText(QtText(caption));
}
