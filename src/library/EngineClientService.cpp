/*
 * Implements the library's engine interface by passing each request to the owned EngineClient and
 * awaiting its task. Results and thrown failures therefore reach the caller unchanged.
 */
#include "library/EngineClientService.h"

#include "engine/EngineClient.h"

namespace brisola {

// Creates its own client; the other constructor takes one that has already been built.
EngineClientService::EngineClientService() : m_client(std::make_unique<EngineClient>()) {}

EngineClientService::EngineClientService(std::unique_ptr<EngineClient> client) : m_client(std::move(client))
{}

// Defined here, where EngineClient is a complete type, because std::unique_ptr has to be able to
// destroy it.
EngineClientService::~EngineClientService() = default;

QCoro::Task<RenderedSheet> EngineClientService::renderVelora(QString audioPath, QString title,
                                                             QString sheetType, bool bassChords,
                                                             EngineProgressFn progress)
{
    // Arguments are built outside the co_await expression: this compiler may destroy temporaries
    // of such an expression twice.
    QCoro::Task<RenderedSheet> job = m_client->renderVelora(
        std::move(audioPath), std::move(title), std::move(sheetType), bassChords, std::move(progress));
    // A failure thrown by the client's task is rethrown here and propagates out of this coroutine.
    RenderedSheet sheet = co_await std::move(job);
    co_return sheet;
}

QCoro::Task<std::map<QString, QString>> EngineClientService::separateStems(QString audioPath,
                                                                           EngineProgressFn progress)
{
    QCoro::Task<std::map<QString, QString>> job =
        m_client->separateStems(std::move(audioPath), std::move(progress));
    std::map<QString, QString> stems = co_await std::move(job);
    co_return stems;
}

QCoro::Task<QList<EngineSection>> EngineClientService::analyzeSections(QString audioPath,
                                                                       EngineProgressFn progress)
{
    QCoro::Task<QList<EngineSection>> job =
        m_client->analyzeSections(std::move(audioPath), std::move(progress));
    QList<EngineSection> sections = co_await std::move(job);
    co_return sections;
}

QCoro::Task<> EngineClientService::stopServer()
{
    QCoro::Task<> job = m_client->stopServer();
    // Awaited, so this task finishes only once the client's stop has finished.
    co_await std::move(job);
}

} // namespace brisola
