/*
 * Declares the EngineService implementation that owns one EngineClient and forwards each request
 * to it.
 */
#pragma once

#include "library/EngineService.h"

#include <memory>

namespace brisola {

// Only declared here; the unique_ptr member still works because the destructor is defined in the
// source file.
class EngineClient;

// The library's engine work done by the real engine client, which it owns.
class EngineClientService final : public EngineService {
public:
    EngineClientService();
    explicit EngineClientService(std::unique_ptr<EngineClient> client);
    ~EngineClientService() override;

    // Dereferences without a check, so the client passed in must not be null.
    EngineClient &client() { return *m_client; }

    QCoro::Task<RenderedSheet> renderVelora(QString audioPath, QString title, QString sheetType,
                                            bool bassChords, EngineProgressFn progress) override;
    QCoro::Task<std::map<QString, QString>> separateStems(QString audioPath,
                                                          EngineProgressFn progress) override;
    QCoro::Task<QList<EngineSection>> analyzeSections(QString audioPath, EngineProgressFn progress) override;
    QCoro::Task<> stopServer() override;

private:
    std::unique_ptr<EngineClient> m_client;
};

} // namespace brisola
