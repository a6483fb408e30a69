// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

// The icon reaches the program through an object library with no Q_INIT_RESOURCE call; a missing
// or misnamed file shows up here rather than as a blank title bar.
TEST(WindowIcon, IsThe32PixelPicture) {
    const QImage icon(QStringLiteral(":/icons/harmodex.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixelColor(12, 22), QColor(Qt::red)) << "the red disc";
    EXPECT_EQ(icon.pixelColor(3, 24), QColor(Qt::white)) << "a white key";
    EXPECT_EQ(icon.pixelColor(7, 10), QColor(Qt::black)) << "a black key";
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "the corner is transparent";
}

TEST(WindowIcon, IsSharpAtScale2) {
    qputenv("QT_SCALE_FACTOR", "2");
    int argc = 1;
    char name[] = "resources_test";
    char* argv[] = {name, nullptr};
    const QGuiApplication application(argc, argv);
    ASSERT_EQ(application.devicePixelRatio(), 2.0);

    const QPixmap pixmap = QIcon(QStringLiteral(":/icons/harmodex.png")).pixmap(QSize(32, 32));
    EXPECT_EQ(pixmap.size(), QSize(64, 64)) << "drawn from the 64 px picture, not scaled up";
    EXPECT_EQ(pixmap.toImage(), QImage(QStringLiteral(":/icons/harmodex@2x.png"))
                                    .convertToFormat(pixmap.toImage().format()));
}
