// The application's file dialogs over a real window (needs an X display): where each starts, what
// a save's confirm button says, and that the folder the user went to is where the next one starts.
#include "TaskOutcome.h"
#include "TestHome.h"
#include "TestLoop.h"

#include "editor/DesktopFilePanel.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace brisola;
using namespace brisola::test;

namespace {

// The dialogs of one run over a shown window, in a home with Music, Pictures and Documents.
struct DialogRig {
    // Members are built in the order written and destroyed in reverse, so the home exists before
    // the folders file is named in it, the dialogs get their folders first, and the panel and the
    // desktop services are gone before the dialogs they were given.
    TestHome home;
    // The folders the dialogs remember between runs are kept in a file inside this rig's home.
    DialogFolders folders{QDir(home.path()).filePath(QStringLiteral("dialogs.ini"))};
    FileDialogs dialogs{folders};
    QQmlEngine engine;
    QQuickWindow window;
    DesktopFilePanel panel{dialogs};
    SystemDesktopServices desktop{dialogs};

    DialogRig()
    {
        for (const char *name : {"Music", "Pictures", "Documents"})
            QDir().mkpath(folder(QString::fromLatin1(name)));
        // Dialogs are made through this engine, so it is set before any test asks for one.
        dialogs.setEngine(&engine);
        window.resize(900, 700);
        window.show();
        // Dialogs open over this window, so it has to be exposed first; a failure here is recorded
        // but the rig is still built.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Activation gives the window keyboard focus, which the Escape key sent in the save-dialog
        // test relies on.
        window.requestActivate();
    }
    QString folder(const QString &name) const { return QDir(home.path()).filePath(name); }
    // The dialog once it is on screen.
    QObject *shown()
    {
        // Polls until a dialog exists and its visible property is true. It only expects this, so a
        // timeout still returns whatever dialog there is, possibly null, and callers assert on the
        // result.
        EXPECT_TRUE(waitUntil(
            [this] { return dialogs.shownDialog() && dialogs.shownDialog()->property("visible").toBool(); }));
        return dialogs.shownDialog();
    }
    // Popups sit in the window's overlay, beside the content.
    QQuickItem *sceneRoot() const
    {
        QQuickItem *content = window.contentItem();
        // The content item's parent is the root that also holds the overlay where popups are
        // placed; without a parent the content item is the root.
        return content->parentItem() ? content->parentItem() : content;
    }
    // A shown button of a popup by its text, or a file's row by its name; null when there is none.
    QQuickItem *overlayButton(const QString &text) const
    {
        // A std::function lets the lambda call itself. The search is depth first, so the first
        // visible button in child order whose text or fileName matches wins; a row for a file
        // named like a button would be found as well.
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (item->isVisible() && item->inherits("QQuickAbstractButton") &&
                (item->property("text").toString() == text || item->property("fileName").toString() == text))
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = find(child))
                    return found;
            return nullptr;
        };
        return find(sceneRoot());
    }
    void click(QQuickItem *item)
    {
        // An assertion in a void helper only leaves this function, so a missing item fails the
        // test while the caller carries on.
        ASSERT_TRUE(item);
        // The scene is the window's, so the item's centre in scene coordinates is the point to
        // click in the window.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // The texts of the dialog's confirm and cancel buttons as drawn in the window.
    QStringList buttonBoxTexts() const
    {
        QStringList texts;
        // inBox is passed by value, so once an item is a button box all its descendants count,
        // while its siblings do not.
        std::function<void(QQuickItem *, bool)> walk = [&](QQuickItem *item, bool inBox) {
            inBox = inBox || item->inherits("QQuickDialogButtonBox");
            if (inBox && item->isVisible() && item->inherits("QQuickAbstractButton"))
                texts << item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child, inBox);
        };
        // Popups sit in the window's overlay, beside the content.
        walk(window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem(),
             false);
        return texts;
    }
};

// Calls the dialog's reject slot by name, as a cancel would, without finding or clicking its
// button.
void cancel(QObject *dialog)
{
    QMetaObject::invokeMethod(dialog, "reject");
}

} // namespace

TEST(FileDialogs, eachChoiceStartsInTheUserFolderForItsKindOfFile)
{
    DialogRig rig;
    // Each row pairs a request with the folder its dialog should open in: audio in Music, covers
    // in Pictures and the PDF save in Documents.
    const struct {
        const char *name;
        std::function<QCoro::Task<std::optional<QUrl>>()> ask;
        QString start;
    } cases[] = {
        {"audio",
         [&] {
             return rig.panel.chooseFile({FileKind::Audio, QStringLiteral("Choose an audio file"), {}});
         },
         rig.folder(QStringLiteral("Music"))},
        {"cover",
         [&] {
             return rig.panel.chooseFile({FileKind::Cover, QStringLiteral("Choose a cover image"), {}});
         },
         rig.folder(QStringLiteral("Pictures"))},
        {"chart PDF",
         [&] {
             return rig.panel.chooseSaveFile({FileKind::PDF,
                                              QStringLiteral("Save PDF"),
                                              {},
                                              QStringLiteral("Song.pdf"),
                                              QStringLiteral("pdf")});
         },
         rig.folder(QStringLiteral("Documents"))},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        TaskOutcome<std::optional<QUrl>> outcome;
        // Starts the request and records its outcome when the task settles; the returned value is
        // kept until the end of the iteration.
        auto settling = settleInto(row.ask(), &outcome);
        QObject *dialog = rig.shown();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(row.start));
        cancel(dialog);
        ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
        // The outcome's value is an optional holding an optional URL. A cancel must leave the
        // inner one empty; an outcome with no value at all would become an empty URL here and
        // fail.
        EXPECT_EQ(outcome.value.value_or(QUrl()), std::nullopt);
    }

    // The stems and the workspace's PDF ask for a folder, in the same kind of dialog.
    QString answer = QStringLiteral("unanswered");
    rig.desktop.chooseFolder(FileKind::Export, QStringLiteral("Export"), QStringLiteral("Choose the folder"),
                             [&](const QString &path) { answer = path; });
    QObject *dialog = rig.shown();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("currentFolder").toUrl(),
              QUrl::fromLocalFile(rig.folder(QStringLiteral("Documents"))));
    // The confirm button comes first in the box's tree order, and its text is the confirm label
    // passed to chooseFolder; value(0) gives an empty string when no button was found, and the
    // joined list is printed on failure.
    EXPECT_EQ(rig.buttonBoxTexts().value(0), QStringLiteral("Export"))
        << rig.buttonBoxTexts().join(QLatin1Char(',')).toStdString();
    cancel(dialog);
    ASSERT_TRUE(waitUntil([&] { return answer != QStringLiteral("unanswered"); }));
    EXPECT_EQ(answer, QString());
}

TEST(FileDialogs, theSaveDialogProposesTheNameAndConfirmsWithSave)
{
    DialogRig rig;
    TaskOutcome<std::optional<QUrl>> outcome;
    auto settling = settleInto(rig.panel.chooseSaveFile({FileKind::PDF,
                                                         QStringLiteral("Save PDF"),
                                                         {QStringLiteral("PDF (*.pdf)")},
                                                         QStringLiteral("Blue Bossa Chart.pdf"),
                                                         QStringLiteral("pdf")}),
                               &outcome);
    QObject *dialog = rig.shown();
    ASSERT_TRUE(dialog);
    // The proposed name has to be preset as the selected file, so only its file name is compared
    // and not the folder in front of it.
    EXPECT_EQ(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("Blue Bossa Chart.pdf"));
    const QStringList buttons = rig.buttonBoxTexts();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Save"))) << buttons.join(',').toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("Open"))) << buttons.join(',').toStdString();

    // Escape goes to whichever window has focus, which may be the dialog's own; the rig's window
    // is used when none has.
    QWindow *focused = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : &rig.window;
    QTest::keyClick(focused, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
    // Dismissing a dialog ends the task with an empty answer, not an error.
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value.value_or(QUrl()), std::nullopt);
}

TEST(FileDialogs, theFolderTheUserTookAFileFromIsWhereTheNextOfThatKindStarts)
{
    DialogRig rig;
    const QString music = rig.folder(QStringLiteral("Music"));
    const QString song = QDir(music).filePath(QStringLiteral("Blue Bossa.mp3"));
    // An empty file is enough; the dialog only has to list it.
    QFile(song).open(QIODevice::WriteOnly);

    TaskOutcome<std::optional<QUrl>> outcome;
    auto settling = settleInto(
        rig.panel.chooseFile({FileKind::Audio, QStringLiteral("Choose an audio file"), {}}), &outcome);
    ASSERT_TRUE(rig.shown());
    QQuickItem *row = nullptr;
    // The folder's rows may not be there yet when the dialog first shows, so this waits for the
    // song's row.
    ASSERT_TRUE(
        waitUntil([&] { return (row = rig.overlayButton(QStringLiteral("Blue Bossa.mp3"))) != nullptr; }));
    // The first click selects the row; Open then confirms it.
    rig.click(row);
    rig.click(rig.overlayButton(QStringLiteral("Open")));
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
    // Both layers must be set: the task finished with a value and that value is a URL.
    ASSERT_TRUE(outcome.value && *outcome.value);
    EXPECT_EQ(**outcome.value, QUrl::fromLocalFile(song));

    // The user's music folder moves elsewhere; the audio dialog still starts where the song was,
    // while the covers follow the user folders.
    const QString tunes = rig.folder(QStringLiteral("Tunes"));
    QDir().mkpath(tunes);
    QDir().mkpath(rig.home.configHome());
    QFile dirs(QDir(rig.home.configHome()).filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // XDG user-dirs entries pointing Music and Pictures at Tunes, with $HOME standing for the test
    // home. Audio must still start in Music because a file was taken from there, while covers,
    // with no folder remembered, follow the new Pictures entry.
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_PICTURES_DIR=\"$HOME/Tunes\"\n");
    dirs.close();
    const struct {
        FileKind kind;
        QString start;
    } next[] = {{FileKind::Audio, music}, {FileKind::Cover, tunes}};
    for (const auto &row : next) {
        TaskOutcome<std::optional<QUrl>> again;
        // The title is empty here; only the starting folder is checked.
        auto asking = settleInto(rig.panel.chooseFile({row.kind, QString(), {}}), &again);
        QObject *shown = rig.shown();
        ASSERT_TRUE(shown);
        // The kind is printed as a number when the folder differs, to tell the two rows apart.
        EXPECT_EQ(shown->property("currentFolder").toUrl(), QUrl::fromLocalFile(row.start)) << int(row.kind);
        cancel(shown);
        ASSERT_TRUE(waitUntil([&] { return again.finished; }));
    }
}

TEST(FileDialogs, theFolderTheUserEntersIsTheOneTheConfirmButtonChooses)
{
    DialogRig rig;
    const QString documents = rig.folder(QStringLiteral("Documents"));
    // "Band" holds folders of its own (the dialog used to pick the first of them); "Live" holds
    // none (the dialog used to grey its confirm button there). The second dialog starts in the
    // folder the first one chose.
    QDir().mkpath(QDir(documents).filePath(QStringLiteral("Band/Live")));
    QDir().mkpath(QDir(documents).filePath(QStringLiteral("Band/Studio")));
    // Each round starts where the previous one chose: Documents, then Documents/Band.
    QString start = documents;
    for (const QString &name : {QStringLiteral("Band"), QStringLiteral("Live")}) {
        SCOPED_TRACE(name.toStdString());
        QString answer = QStringLiteral("unanswered");
        rig.desktop.chooseFolder(FileKind::Export, QStringLiteral("Export"),
                                 QStringLiteral("Choose the folder"),
                                 [&](const QString &path) { answer = path; });
        QObject *dialog = rig.shown();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(start));
        QQuickItem *row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = rig.overlayButton(name)) != nullptr; }));
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        // A double-click on a folder's row enters it, unlike the click helper's single click.
        QTest::mouseDClick(&rig.window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        const QUrl entered = QUrl::fromLocalFile(QDir(start).filePath(name));
        // The confirm button is only checked once the dialog shows the folder entered.
        ASSERT_TRUE(waitUntil([&] { return dialog->property("currentFolder").toUrl() == entered; }));
        QQuickItem *confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            confirm = rig.overlayButton(QStringLiteral("Export"));
            return confirm && confirm->isEnabled();
        })) << "the confirm button stays usable in the folder entered";
        rig.click(confirm);
        ASSERT_TRUE(waitUntil([&] { return answer != QStringLiteral("unanswered"); }));
        // Compared as std::string so that a mismatch prints readable paths.
        EXPECT_EQ(answer.toStdString(), entered.toLocalFile().toStdString());
        // The next dialog of the same kind must start in the folder just chosen.
        start = entered.toLocalFile();
    }
}
