#pragma once

#include "engine/EngineProgress.h"
#include "engine/EngineSection.h"
#include "engine/RenderedSheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <map>

namespace brisola {

// The engine work the library store asks for. The application's one is EngineClientService over
// the real EngineClient; tests use an in-process fake. Progress reaches the callbacks on the main
// thread. Failures are thrown as EngineFailure subclasses (see engine/EngineError.h).
class EngineService {
public:
    virtual ~EngineService() = default;

    virtual QCoro::Task<RenderedSheet> renderVelora(QString audioPath, QString title, QString sheetType,
                                                    bool bassChords, EngineProgressFn progress) = 0;
    // Stem name -> absolute path of its file; never empty.
    virtual QCoro::Task<std::map<QString, QString>> separateStems(QString audioPath,
                                                                  EngineProgressFn progress) = 0;
    virtual QCoro::Task<QList<EngineSection>> analyzeSections(QString audioPath,
                                                              EngineProgressFn progress) = 0;
    // Never throws.
    virtual QCoro::Task<> stopServer() = 0;
};

} // namespace brisola
