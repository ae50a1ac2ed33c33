/*
 * Builds a ProjectStore over a Library folder inside a temporary directory, with a fake engine
 * that the store owns; the engine's stop count is read through the kept pointer.
 */
#include "TestLibrary.h"

#include "LibraryTestSupport.h"

#include <QQmlEngine>

namespace brisola::test {

TestLibrary::TestLibrary(QObject *parent) : QObject(parent), m_engine(new FakeEngineService)
{
    m_store = std::make_unique<ProjectStore>(ProjectScanner{m_dir.filePath(QStringLiteral("Library"))},
                                             std::unique_ptr<EngineService>(m_engine));
    // C++ ownership keeps the QML engine from deleting a store that the unique_ptr also frees.
    QQmlEngine::setObjectOwnership(m_store.get(), QQmlEngine::CppOwnership);
}

TestLibrary::~TestLibrary() = default;

int TestLibrary::engineStops() const
{
    return m_engine->stops;
}

void TestLibrary::addTranscription(const QString &name)
{
    makeFolder(m_dir.filePath(QStringLiteral("Library")), name, {name + QStringLiteral(".pdf")});
}

} // namespace brisola::test
