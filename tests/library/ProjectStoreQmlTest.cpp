/*
 * Runs the store inside a QML engine the way the screens would. The library plugin is imported
 * statically, and a small inline QML object receives the store as a required property. The test
 * then reads that object's bound properties, or calls its functions through the meta-object
 * system. The first case checks that the bindings follow the store's filtered list, kind and
 * selected folder, and re-evaluate when QML sets the filter. The second checks that the pipeline
 * properties refuse writes from JavaScript and keep their values.
 */
#include "library/ProjectStore.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked plugin so that "import Brisola.Library" resolves in the engine
// without a plugin being looked up on disk.
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)

using namespace brisola;
using namespace brisola::test;

// The store as the screens see it: typed as ProjectStore in QML, with models and kinds as text.
TEST(ProjectStoreQml, screensBindToTheStore)
{
    const TestHome home;
    const QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    makeFolder(root, QStringLiteral("a"), {"Alpha.pdf"});
    // The kind file in folder b is what makes Beta the only match once the filter is set to "Vocal
    // Chart"; Alpha keeps the default kind.
    writeFile(root + "/b/.brisola-kind", "Vocal Chart");
    writeFile(root + "/b/Beta.pdf");
    ProjectStore store(ProjectScanner{root}, std::make_unique<FakeEngineService>());
    // The constructor reads nothing from disk, so without this reload the QML object would see
    // zero projects instead of two.
    store.reload();

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Brisola.Library
        QtObject {
            required property ProjectStore store
            property int shown: store.filteredProjects.count
            property string kind: store.selectedKind
            property string folder: store.selectedCollection.name
            function filterVocal() { store.selectedFilter = "Vocal Chart" }
        })",
                      QUrl());
    // The property is declared required, so it must be supplied at creation; if it is missing or
    // the QML fails to compile, the result is null and errorString says why.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("shown").toInt(), 2);
    // Kinds cross into QML as text, so the default kind is read as the string "Chart".
    EXPECT_EQ(view->property("kind").toString(), "Chart");
    // With projects present and nothing chosen, the selected collection is the synthesised local
    // library.
    EXPECT_EQ(view->property("folder").toString(), "Local library");
    // The call runs the QML function at once on this thread; setting the filter makes
    // filteredProjects change, so the "shown" binding re-evaluates from 2 to 1.
    QMetaObject::invokeMethod(view.get(), "filterVocal");
    EXPECT_EQ(view->property("shown").toInt(), 1);
}

// The pipeline's state belongs to the store: a view that tries to set it changes nothing.
TEST(ProjectStoreQml, pipelineStateIsReadOnlyToTheViews)
{
    const TestHome home;
    ProjectStore store(ProjectScanner{QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"))},
                       std::make_unique<FakeEngineService>());
    // Resetting the import draft puts the status into a known value, "Ready to import audio",
    // which differs from the constructor's initial status; the final check therefore proves the
    // QML write left it alone.
    store.resetImportDraft();

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Each assignment to a property without a setter throws inside the engine, and the function
    // counts the throws. Status gets a string and the others get the number 1, so a refusal cannot
    // come from a type mismatch alone.
    component.setData(R"(
        import QtQml
        import Brisola.Library
        QtObject {
            required property ProjectStore store
            function tamper() {
                const refused = []
                for (const name of ["status", "isProcessing", "isUploading", "uploadProgress", "progressStep"]) {
                    try {
                        store[name] = name === "status" ? "Done" : 1
                    } catch (error) {
                        refused.push(name)
                    }
                }
                return refused.length
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    QVariant refused;
    // QML functions return their result as a QVariant, which is why the return argument is
    // declared that way.
    QMetaObject::invokeMethod(view.get(), "tamper", Q_RETURN_ARG(QVariant, refused));
    // All five names must have thrown; any count below 5 means some pipeline property accepted a
    // write from the view.
    EXPECT_EQ(refused.toInt(), 5);
    EXPECT_EQ(store.status(), QStringLiteral("Ready to import audio"));
    EXPECT_FALSE(store.isProcessing());
    EXPECT_FALSE(store.isUploading());
    EXPECT_EQ(store.uploadProgress(), 0.0);
    EXPECT_EQ(store.progressStep(), 0);
}
