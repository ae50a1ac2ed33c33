#include "library/EngineClientService.h"

#include "engine/EngineClient.h"

namespace brisola {

EngineClientService::EngineClientService() : m_client(std::make_unique<EngineClient>()) {}

EngineClientService::EngineClientService(std::unique_ptr<EngineClient> client) : m_client(std::move(client))
{}

EngineClientService::~EngineClientService() = default;

QCoro::Task<RenderedSheet> EngineClientService::renderVelora(QString audioPath, QString title,
                                                             QString sheetType, bool bassChords,
                                                             EngineProgressFn progress)
{
    co_return co_await m_client->renderVelora(std::move(audioPath), std::move(title), std::move(sheetType),
                                              bassChords, std::move(progress));
}

QCoro::Task<std::map<QString, QString>> EngineClientService::separateStems(QString audioPath,
                                                                           EngineProgressFn progress)
{
    co_return co_await m_client->separateStems(std::move(audioPath), std::move(progress));
}

QCoro::Task<QList<EngineSection>> EngineClientService::analyzeSections(QString audioPath,
                                                                       EngineProgressFn progress)
{
    co_return co_await m_client->analyzeSections(std::move(audioPath), std::move(progress));
}

QCoro::Task<> EngineClientService::stopServer()
{
    co_await m_client->stopServer();
}

} // namespace brisola
