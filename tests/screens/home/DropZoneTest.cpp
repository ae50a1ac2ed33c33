// The drop zones with real drag events sent to a window.
#include "TestLoop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// Links in the statically built QML plugins, so the Brisola modules imported by the inline
// component can be found.
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)

using namespace brisola::test;

namespace {

// One drop zone filling a window.
struct Zone {
    // The engine is declared before the window, so the window it created is destroyed first.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *zone = nullptr;

    // The type name is spliced into the QML source. The zone fills the 640×300 window and is found
    // by its objectName. If creation fails, zone stays null, which is why each test asserts on it
    // before use.
    explicit Zone(const char *type)
    {
        QQmlComponent component(&engine);
        component.setData(
            QByteArray("import QtQuick\nimport Brisola.Screens\nWindow { width: 640; height: 300; ") + type +
                " { objectName: \"zone\"; anchors.fill: parent } }",
            QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            ADD_FAILURE() << component.errorString().toStdString();
        else {
            window->show();
            // The tests wait for the window to be exposed so that drag and mouse events actually
            // reach the scene.
            if (!QTest::qWaitForWindowExposed(window.get()))
                ADD_FAILURE() << "the window did not show";
            zone = window->findChild<QQuickItem *>(QStringLiteral("zone"));
        }
    }

    bool targeted() const { return zone->property("isTargeted").toBool(); }

    // Enters with the payload and drops it; whether the drop was accepted.
    bool drop(QMimeData &data)
    {
        // The point (200, 100) lies inside both zone types, because each zone fills the window.
        const QPointF at(200, 100);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        // The highlight is read between enter and drop, because after the drop it is expected to
        // be off again.
        entered = targeted();
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        // The drop is sent synchronously, so the accepted flag is final when sendEvent returns.
        return dropped.isAccepted();
    }

    bool entered = false;
};

} // namespace

TEST(DropZones, deliverTheFirstLocalFileAfterTheHandlerReturned)
{
    QTemporaryDir dir;
    for (const char *type : {"HeroAudioDropZone", "DarkDropzone"}) {
        Zone z(type);
        ASSERT_TRUE(z.zone) << type;
        // The string-based SIGNAL macro is used because the signal is declared in QML and has no
        // C++ member pointer.
        QSignalSpy delivered(z.zone, SIGNAL(dropURL(QUrl)));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("one.wav"))),
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("two.wav")))});
        EXPECT_TRUE(z.drop(files)) << type;
        EXPECT_TRUE(z.entered) << type;
        // Nothing arrives inside the drop handler itself.
        EXPECT_EQ(delivered.count(), 0) << type;
        // Delivery happens later through the event loop, so the test waits for it. Only the first
        // of the two file URLs arrives.
        ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; })) << type;
        EXPECT_EQ(delivered.at(0).at(0).toUrl(),
                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("one.wav"))));
        EXPECT_FALSE(z.targeted());

        // A folder is passed on; the store decides what it is.
        QMimeData folder;
        // A directory URL is accepted the same way as a file URL.
        folder.setUrls({QUrl::fromLocalFile(dir.path())});
        EXPECT_TRUE(z.drop(folder));
        ASSERT_TRUE(waitUntil([&] { return delivered.count() == 2; }));
        EXPECT_EQ(delivered.at(1).at(0).toUrl(), QUrl::fromLocalFile(dir.path()));
    }
}

// Plain text and an https link are both refused, and entered stays false, so the zone never lights
// up for them.
TEST(DropZones, refuseTextAndWebLinksWithoutLightingUp)
{
    for (const char *type : {"HeroAudioDropZone", "DarkDropzone"}) {
        Zone z(type);
        ASSERT_TRUE(z.zone) << type;
        QSignalSpy delivered(z.zone, SIGNAL(dropURL(QUrl)));
        QMimeData text;
        text.setText(QStringLiteral("/home/someone/song.wav"));
        EXPECT_FALSE(z.drop(text)) << type;
        EXPECT_FALSE(z.entered) << type;
        QMimeData link;
        link.setUrls({QUrl(QStringLiteral("https://example.com/song.mp3"))});
        EXPECT_FALSE(z.drop(link)) << type;
        EXPECT_FALSE(z.entered) << type;
        // Running the event loop once lets any queued delivery arrive before the test checks that
        // none did.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered.count(), 0) << type;
    }
}

TEST(DropZones, aClickAnywhereAsksForThePickerAndTheFormatLinesDiffer)
{
    Zone hero("HeroAudioDropZone");
    ASSERT_TRUE(hero.zone);
    QSignalSpy picker(hero.zone, SIGNAL(openPicker()));
    // The empty space between the texts and the arrow.
    QTest::mouseClick(hero.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(480, 150));
    EXPECT_EQ(picker.count(), 1);
    EXPECT_EQ(hero.zone->findChild<QObject *>(QStringLiteral("formats"))->property("text").toString(),
              "MP3, WAV, M4A, AIF");

    Zone dark("DarkDropzone");
    ASSERT_TRUE(dark.zone);
    QSignalSpy clicked(dark.zone, SIGNAL(clicked()));
    // DarkDropzone reports a click through its own clicked signal rather than openPicker.
    QTest::mouseClick(dark.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(dark.zone->findChild<QObject *>(QStringLiteral("formats"))->property("text").toString(),
              "MP3, WAV, M4A or AIF");
}
